#pragma once

#include <string>
#include <string_view>

namespace kavri::mcp {

// The protocol versions this client speaks, newest first; the newest is the
// one offered in initialize.
const char* newest_protocol_version();
bool is_supported_protocol_version(std::string_view version);

} // namespace kavri::mcp
