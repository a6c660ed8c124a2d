#pragma once

#include "store/database.h"

#include <cstdint>
#include <string_view>

// SQL of the tools the person allowed for the rest of a chat ("Allow in this
// chat"); runs inside the caller's read or write. They go with the chat.
namespace kavri::store::chat_tool_allowances {

void allow(Connection& connection, std::int64_t thread_ref, std::string_view server_id,
           std::string_view tool_name);
bool is_allowed(Connection& connection, std::int64_t thread_ref, std::string_view server_id,
                std::string_view tool_name);

} // namespace kavri::store::chat_tool_allowances
