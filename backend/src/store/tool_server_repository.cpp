#include "store/tool_server_repository.h"

#include "common/clock.h"
#include "common/random_id.h"

namespace kavri::store::tool_servers {
namespace {

constexpr const char* selected_columns =
    "SELECT id, name, transport, command, arguments_json, url, environment_json, network_allowed, "
    "folders_json, tools_json, created_at FROM tool_servers ";

nlohmann::json parse_array(const std::string& text) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_array() ? parsed : nlohmann::json::array();
}

std::string environment_text(const std::vector<std::pair<std::string, std::string>>& environment) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [name, value] : environment) {
    list.push_back({{"name", name}, {"value", value}});
  }
  return list.dump();
}

std::string folders_text(const std::vector<FolderGrant>& folders) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& folder : folders) {
    list.push_back({{"path", folder.path}, {"writable", folder.writable}});
  }
  return list.dump();
}

ToolServerRecord read_record(const Statement& statement) {
  ToolServerRecord record;
  record.id = statement.text(0);
  record.name = statement.text(1);
  record.transport = statement.text(2);
  record.command = statement.text(3);
  for (const auto& argument : parse_array(statement.text(4))) {
    if (argument.is_string()) {
      record.arguments.push_back(argument.get<std::string>());
    }
  }
  record.url = statement.text(5);
  for (const auto& variable : parse_array(statement.text(6))) {
    if (variable.is_object()) {
      record.environment.emplace_back(variable.value("name", ""), variable.value("value", ""));
    }
  }
  record.network_allowed = statement.integer(7) != 0;
  for (const auto& folder : parse_array(statement.text(8))) {
    if (folder.is_object()) {
      record.folders.push_back({folder.value("path", ""), folder.value("writable", false)});
    }
  }
  record.tools = parse_array(statement.text(9));
  record.created_at = statement.text(10);
  return record;
}

// The settable fields take the same places in the insert and the update.
Statement& bind_settings(Statement& statement, const ToolServerRecord& record) {
  return statement.bind(1, record.id)
      .bind(2, record.name)
      .bind(3, record.transport)
      .bind(4, record.command)
      .bind(5, nlohmann::json(record.arguments).dump())
      .bind(6, record.url)
      .bind(7, environment_text(record.environment))
      .bind(8, record.network_allowed ? 1 : 0)
      .bind(9, folders_text(record.folders));
}

} // namespace

std::vector<ToolServerRecord> list_tool_servers(Connection& connection) {
  auto statement = connection.prepare(std::string(selected_columns) + "ORDER BY rowid");
  std::vector<ToolServerRecord> records;
  while (statement.step()) {
    records.push_back(read_record(statement));
  }
  return records;
}

std::optional<ToolServerRecord> find_tool_server(Connection& connection, const std::string& id) {
  auto statement = connection.prepare(std::string(selected_columns) + "WHERE id = ?1");
  statement.bind(1, id);
  if (!statement.step()) {
    return std::nullopt;
  }
  return read_record(statement);
}

ToolServerRecord add_tool_server(Connection& connection, ToolServerRecord record) {
  record.id = "srv-" + common::random_alphanumeric(16);
  record.created_at = common::now_iso8601_utc();
  record.tools = nlohmann::json::array();
  auto statement = connection.prepare(
      "INSERT INTO tool_servers (id, name, transport, command, arguments_json, url, "
      "environment_json, network_allowed, folders_json, tools_json, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, '[]', ?10)");
  bind_settings(statement, record).bind(10, record.created_at).run();
  return record;
}

bool update_tool_server(Connection& connection, const ToolServerRecord& record) {
  auto statement = connection.prepare(
      "UPDATE tool_servers SET name = ?2, transport = ?3, command = ?4, arguments_json = ?5, "
      "url = ?6, environment_json = ?7, network_allowed = ?8, folders_json = ?9 WHERE id = ?1");
  bind_settings(statement, record).run();
  return connection.changes() > 0;
}

bool delete_tool_server(Connection& connection, const std::string& id) {
  connection.prepare("DELETE FROM tool_servers WHERE id = ?1").bind(1, id).run();
  return connection.changes() > 0;
}

void store_listed_tools(Connection& connection, const std::string& id, const nlohmann::json& tools) {
  connection.prepare("UPDATE tool_servers SET tools_json = ?2 WHERE id = ?1")
      .bind(1, id)
      .bind(2, tools.dump())
      .run();
}

} // namespace kavri::store::tool_servers
