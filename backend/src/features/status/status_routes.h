#pragma once

#include "common/startup_progress.h"
#include "config/launch_config.h"
#include "http/router.h"
#include "service/feature_registry.h"

namespace kavri::features {

// GET /status: readiness polls rely on it. It answers from the moment the
// backend listens, also while the database is being upgraded, and says where
// the start is in `startup_phase` ("upgrading", "starting", "ready") and
// `startup_progress` (whole percent of the upgrade done); when the start
// failed ("failed"), `startup_detail` says why and where the data stands.
void register_status_routes(service::FeatureRegistry& registry);

// The same route for the router that answers while the backend starts; it
// reads nothing from the database.
void add_status_route(http::Router& router, const config::LaunchConfig& config,
                      const common::StartupProgress& startup);

} // namespace kavri::features
