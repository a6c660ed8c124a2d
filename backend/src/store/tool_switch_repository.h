#pragma once

#include "store/database.h"

#include <string_view>

// SQL of the person's per-tool switches; runs inside the caller's read or
// write. A tool without a row is enabled.
namespace kavri::store {

void set_tool_enabled(Connection& connection, std::string_view server_id, std::string_view tool_name,
                      bool enabled);
bool is_tool_enabled(Connection& connection, std::string_view server_id, std::string_view tool_name);
// Drops every switch of a server the person removed.
void forget_server(Connection& connection, std::string_view server_id);

} // namespace kavri::store
