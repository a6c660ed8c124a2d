#include "store/chat_tool_allowances.h"

namespace kavri::store::chat_tool_allowances {

void allow(Connection& connection, std::int64_t thread_ref, std::string_view server_id,
           std::string_view tool_name) {
  connection
      .prepare(
          "INSERT OR IGNORE INTO chat_tool_allowances (thread_ref, server_id, tool_name) "
          "VALUES (?1, ?2, ?3)")
      .bind(1, thread_ref)
      .bind(2, server_id)
      .bind(3, tool_name)
      .run();
}

bool is_allowed(Connection& connection, std::int64_t thread_ref, std::string_view server_id,
                std::string_view tool_name) {
  auto statement = connection.prepare(
      "SELECT 1 FROM chat_tool_allowances WHERE thread_ref = ?1 AND server_id = ?2 AND tool_name = ?3");
  statement.bind(1, thread_ref).bind(2, server_id).bind(3, tool_name);
  return statement.step();
}

} // namespace kavri::store::chat_tool_allowances
