#pragma once

#include "app/features.h"
#include "common/data_folder.h"
#include "common/startup_progress.h"
#include "config/launch_config.h"
#include "http/dispatcher.h"
#include "http/http_server.h"
#include "http/request_security.h"
#include "http/router.h"
#include "service/tool_box.h"
#include "store/database.h"
#include "store/migration.h"

#include <memory>
#include <optional>
#include <vector>

namespace kavri::app {

// Wires storage, features and the HTTP server together for one process.
class Application {
public:
  explicit Application(config::LaunchConfig config);
  // With another list of migrations than the embedded one, for tests.
  Application(config::LaunchConfig config, std::vector<store::Migration> migrations);
  ~Application();

  // Takes the data root and opens the database, without changing it yet.
  // Throws on failure.
  void open_storage();
  // Binds the port (false if that fails). From here on GET /status answers
  // with the start's phase and every other route with a 503, so an upgrade of
  // a large database reads as progress, not as a backend that never came up.
  bool listen();
  // Copies an existing database aside and applies migrations, registers the
  // features, runs their start-up hooks and then lets requests through to
  // them. When any of it fails, says why in the log and in the status (phase
  // "failed"), answers every other route with that reason and returns false;
  // the process keeps serving it until stopped.
  bool prepare();
  // Serves until stop(); call after a successful listen(), on its own thread
  // while prepare() runs.
  bool serve();
  void stop();
  void run_shutdown_hooks();

  service::Services& services() { return *m_services; }

private:
  void start_features();

  config::LaunchConfig m_config;
  std::vector<store::Migration> m_migrations;
  // Declared first so it is released last, after the database is closed.
  std::unique_ptr<common::DataFolderLock> m_data_folder_lock;
  std::unique_ptr<store::Database> m_database;
  common::StartupProgress m_startup;
  std::unique_ptr<service::ProfileGate> m_profile_gate;
  service::ModelCatalogueChanges m_model_changes;
  service::DataReplacement m_data_replacement;
  service::SandboxedPrograms m_sandboxed_programs;
  std::unique_ptr<service::ToolBox> m_tools;
  std::unique_ptr<service::Services> m_services;
  http::Router m_router;
  // Answers while prepare() runs: the status route only.
  http::Router m_holding_router;
  std::vector<service::LifecycleHook> m_startup_hooks;
  std::vector<service::LifecycleHook> m_shutdown_hooks;
  std::unique_ptr<http::RequestSecurity> m_security;
  std::unique_ptr<http::Dispatcher> m_dispatcher;
  std::unique_ptr<http::HttpServer> m_server;
};

} // namespace kavri::app
