#include "store/tool_switch_repository.h"

namespace kavri::store {

void set_tool_enabled(Connection& connection, std::string_view server_id, std::string_view tool_name,
                      bool enabled) {
  connection
      .prepare(
          "INSERT INTO tool_switches (server_id, tool_name, enabled) VALUES (?1, ?2, ?3) "
          "ON CONFLICT (server_id, tool_name) DO UPDATE SET enabled = excluded.enabled")
      .bind(1, server_id)
      .bind(2, tool_name)
      .bind(3, enabled ? 1 : 0)
      .run();
}

bool is_tool_enabled(Connection& connection, std::string_view server_id, std::string_view tool_name) {
  auto statement =
      connection.prepare("SELECT enabled FROM tool_switches WHERE server_id = ?1 AND tool_name = ?2");
  statement.bind(1, server_id).bind(2, tool_name);
  if (!statement.step()) {
    return true;
  }
  return statement.integer(0) != 0;
}

void forget_server(Connection& connection, std::string_view server_id) {
  connection.prepare("DELETE FROM tool_switches WHERE server_id = ?1").bind(1, server_id).run();
}

} // namespace kavri::store
