#pragma once

#include "common/startup_progress.h"
#include "config/launch_config.h"
#include "service/data_replacement.h"
#include "service/model_catalogue_changes.h"
#include "service/profile_gate.h"
#include "service/tool_box.h"
#include "store/database.h"

namespace kavri::service {

// What route handlers and workers share. Owned by the Application, which
// outlives the server; members are references so a handler cannot reseat them.
// A feature whose object another feature needs adds one member here.
struct Services {
  const config::LaunchConfig& config;
  store::Database& database;
  ProfileGate& profiles;
  ModelCatalogueChanges& model_changes;
  const common::StartupProgress& startup;
  DataReplacement& data_replacement;
  ToolBox& tools;
};

} // namespace kavri::service
