#include "features/tools/tool_servers.h"

#include "common/log.h"
#include "store/tool_server_repository.h"

namespace kavri::tools {
namespace {

using store::tool_servers::ToolServerRecord;

nlohmann::json tools_json(const std::vector<mcp::ToolDefinition>& tools) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& tool : tools) {
    list.push_back({{"name", tool.name},
                    {"title", tool.title},
                    {"description", tool.description},
                    {"input_schema", tool.input_schema}});
  }
  return list;
}

std::vector<service::ToolSpecification> specifications_of(const ToolServerRecord& record,
                                                          const nlohmann::json& tools) {
  std::vector<service::ToolSpecification> specifications;
  for (const auto& tool : tools) {
    if (!tool.is_object() || !tool.contains("name") || !tool["name"].is_string()) {
      continue;
    }
    auto schema = tool.value("input_schema", nlohmann::json::object());
    specifications.push_back({record.id, record.name, tool["name"].get<std::string>(),
                              tool.value("title", ""), tool.value("description", ""),
                              schema.is_object() ? schema : nlohmann::json::object()});
  }
  return specifications;
}

} // namespace

ToolServers::ToolServers(store::Database& database, const service::SandboxedPrograms& sandbox,
                         ToolServerOptions options)
    : m_database(database),
      m_sandbox(sandbox),
      m_options(std::move(options)),
      m_idle_thread([this] { stop_idle_servers(); }) {}

ToolServers::~ToolServers() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_idle_check.notify_all();
  m_idle_thread.join();
  stop_all();
}

std::shared_ptr<ToolServers::Server> ToolServers::server(const std::string& server_id) {
  std::lock_guard lock(m_mutex);
  auto& entry = m_servers[server_id];
  if (!entry) {
    entry = std::make_shared<Server>();
  }
  return entry;
}

ToolServerState ToolServers::state_of(const std::string& server_id) {
  auto entry = server(server_id);
  std::lock_guard lock(m_mutex);
  if (entry->connection && !entry->connection->is_alive()) {
    entry->state = {"failed", "The server stopped." + entry->connection->ending_detail()};
  }
  return entry->state;
}

ToolServerState ToolServers::start(const std::string& server_id) {
  auto entry = server(server_id);
  std::lock_guard start_lock(entry->starting);
  std::shared_ptr<ToolServerConnection> ended;
  {
    std::lock_guard lock(m_mutex);
    if (entry->connection && entry->connection->is_alive()) {
      return entry->state;
    }
    ended = std::move(entry->connection);
    entry->state = {"starting", ""};
  }
  ended.reset();
  auto record = m_database.read([&](store::Connection& connection) {
    return store::tool_servers::find_tool_server(connection, server_id);
  });
  if (!record) {
    std::lock_guard lock(m_mutex);
    return entry->state = {"stopped", ""};
  }
  auto opened = ToolServerConnection::open(*record, m_sandbox, m_options.home_folder);
  if (auto* problem = std::get_if<std::string>(&opened)) {
    common::log_info("a tool server did not start");
    std::lock_guard lock(m_mutex);
    return entry->state = {"failed", *problem};
  }
  std::shared_ptr<ToolServerConnection> connection = std::move(std::get<0>(opened));
  m_database.write([&](store::Connection& store_connection) {
    store::tool_servers::store_listed_tools(store_connection, server_id, tools_json(connection->tools()));
  });
  std::lock_guard lock(m_mutex);
  entry->connection = std::move(connection);
  entry->last_used = std::chrono::steady_clock::now();
  return entry->state = {"running", ""};
}

void ToolServers::stop(const std::string& server_id) {
  auto entry = server(server_id);
  std::shared_ptr<ToolServerConnection> ended;
  {
    std::lock_guard lock(m_mutex);
    ended = std::move(entry->connection);
    entry->state = {"stopped", ""};
  }
  if (ended) {
    // A call still holding the connection ends with the server; the last
    // holder lets it go.
    ended->kill();
  }
}

void ToolServers::stop_all() {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& [id, entry] : m_servers) {
      ids.push_back(id);
    }
  }
  for (const auto& id : ids) {
    stop(id);
  }
}

std::shared_ptr<ToolServerConnection> ToolServers::running_connection(const std::string& server_id,
                                                                      std::string& problem) {
  auto entry = server(server_id);
  {
    std::lock_guard lock(m_mutex);
    if (entry->connection && entry->connection->is_alive()) {
      entry->last_used = std::chrono::steady_clock::now();
      return entry->connection;
    }
  }
  auto state = start(server_id);
  std::lock_guard lock(m_mutex);
  if (state.state != "running" || !entry->connection) {
    problem = state.detail.empty() ? "The server is not running." : state.detail;
    return nullptr;
  }
  return entry->connection;
}

std::vector<service::ToolSpecification> ToolServers::available_tools(bool start_servers,
                                                                     std::vector<std::string>& problems) {
  auto records = m_database.read(
      [](store::Connection& connection) { return store::tool_servers::list_tool_servers(connection); });
  std::vector<service::ToolSpecification> tools;
  for (const auto& record : records) {
    if (!start_servers) {
      auto listed = specifications_of(record, record.tools);
      tools.insert(tools.end(), listed.begin(), listed.end());
      continue;
    }
    std::string problem;
    auto connection = running_connection(record.id, problem);
    if (!connection) {
      problems.push_back("\"" + record.name + "\": " + problem);
      continue;
    }
    if (connection->tools_changed()) {
      auto entry = server(record.id);
      std::lock_guard start_lock(entry->starting);
      if (auto failed = connection->refresh_tools()) {
        problems.push_back("\"" + record.name + "\": " + *failed);
      }
      m_database.write([&](store::Connection& store_connection) {
        store::tool_servers::store_listed_tools(store_connection, record.id, tools_json(connection->tools()));
      });
    }
    auto listed = specifications_of(record, tools_json(connection->tools()));
    tools.insert(tools.end(), listed.begin(), listed.end());
  }
  return tools;
}

bool ToolServers::provides(std::string_view server_id) const { return server_id.starts_with("srv-"); }

service::ToolCallOutcome ToolServers::call(
    const service::ToolSpecification& tool, const nlohmann::json& arguments, std::stop_token stop,
    const std::function<void(const service::ToolProgress&)>& on_progress) {
  std::string problem;
  auto connection = running_connection(tool.server_id, problem);
  if (!connection) {
    std::string text = "The tool server \"" + tool.server_name + "\" is not running: " + problem;
    return {text, true, text.size()};
  }
  mcp::ToolCallOptions options;
  options.timeout = m_options.call_timeout;
  options.stop = stop;
  if (on_progress) {
    options.on_progress = [on_progress](double progress, std::optional<double> total,
                                        const std::string& message) {
      on_progress({progress, total, message});
    };
  }
  auto result = connection->client().call_tool(tool.name, arguments, options);
  {
    auto entry = server(tool.server_id);
    std::lock_guard lock(m_mutex);
    entry->last_used = std::chrono::steady_clock::now();
  }
  if (!result.ok()) {
    std::string text = result.error().message;
    if (!connection->is_alive()) {
      text += connection->ending_detail();
    }
    return {text, true, text.size()};
  }
  return {result.value().text, result.value().is_error, result.value().size_bytes};
}

void ToolServers::stop_idle_servers() {
  std::unique_lock lock(m_mutex);
  while (!m_stopping) {
    m_idle_check.wait_for(lock, std::chrono::seconds(30));
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::string> idle;
    for (const auto& [id, entry] : m_servers) {
      if (entry->connection && now - entry->last_used > m_options.idle_time) {
        idle.push_back(id);
      }
    }
    lock.unlock();
    for (const auto& id : idle) {
      stop(id);
    }
    lock.lock();
  }
}

} // namespace kavri::tools
