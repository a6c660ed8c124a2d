#include "app/application.h"

#include "common/data_folder.h"
#include "common/log.h"
#include "features/status/status_routes.h"
#include "store/database_backup.h"
#include "store/migration_guard.h"

#include <filesystem>

namespace kavri::app {

Application::Application(config::LaunchConfig config)
    : Application(std::move(config), store::embedded_migrations()) {}

Application::Application(config::LaunchConfig config, std::vector<store::Migration> migrations)
    : m_config(std::move(config)), m_migrations(std::move(migrations)) {}

Application::~Application() = default;

void Application::open_storage() {
  const std::string database_file = store::Database::file_name;
  common::make_private_data_root(m_config.data_root,
                                 {database_file, database_file + "-wal", database_file + "-shm",
                                  database_file + "-journal", common::DataFolderLock::file_name});
  m_data_folder_lock = std::make_unique<common::DataFolderLock>(m_config.data_root);
  m_database = store::Database::open(m_config.data_root / store::Database::file_name);
}

bool Application::listen() {
  features::add_status_route(m_holding_router, m_config, m_startup);
  m_security = std::make_unique<http::RequestSecurity>(m_config.instance_token, m_config.host, m_config.port,
                                                       m_config.allowed_origins);
  m_dispatcher = std::make_unique<http::Dispatcher>(m_router, *m_security, m_holding_router, m_startup);
  http::ServerOptions options;
  options.event_stream_keep_alive = std::chrono::milliseconds(m_config.event_stream_keep_alive_milliseconds);
  // An imported file is as private as the data it becomes, and the temporary
  // folder is often memory.
  options.body_file_folder = m_config.data_root;
  m_server = std::make_unique<http::HttpServer>(*m_dispatcher, options);
  if (!m_server->bind(m_config.host, m_config.port)) {
    common::log_error("cannot listen on " + m_config.host + ":" + std::to_string(m_config.port));
    return false;
  }
  common::log_info("listening on " + m_config.host + ":" + std::to_string(m_config.port));
  return true;
}

bool Application::prepare() {
  try {
    const store::BackupFolder backups(m_config.data_root / store::BackupFolder::folder_name);
    store::upgrade_with_backup(*m_database, backups, m_migrations,
                               [this](double fraction) { m_startup.report_upgrade(fraction); });
    start_features();
  } catch (const std::exception& error) {
    // The message names migrations, SQLite's errors and paths, never stored text.
    common::log_error(std::string("start-up failed: ") + error.what());
    m_startup.mark_failed(error.what());
    return false;
  }
  return true;
}

void Application::start_features() {
  m_startup.mark_starting();
  m_profile_gate = std::make_unique<service::ProfileGate>(*m_database);
  m_tools = std::make_unique<service::ToolBox>(*m_database);
  m_services.reset(new service::Services{m_config, *m_database, *m_profile_gate, m_model_changes, m_startup,
                                         m_data_replacement, *m_tools, m_sandboxed_programs});

  service::FeatureRegistry registry{m_router, *m_services, m_startup_hooks, m_shutdown_hooks};
  register_features(registry);
  for (const auto& hook : m_startup_hooks) {
    hook.action();
    common::log_info("start-up step done: " + hook.name);
  }
  m_startup.mark_ready();
}

bool Application::serve() { return m_server->serve(); }

void Application::stop() {
  if (m_server) {
    m_server->stop();
  }
}

void Application::run_shutdown_hooks() {
  for (auto hook = m_shutdown_hooks.rbegin(); hook != m_shutdown_hooks.rend(); ++hook) {
    hook->action();
  }
}

} // namespace kavri::app
