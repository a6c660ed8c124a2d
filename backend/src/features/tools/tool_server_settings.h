#pragma once

#include "store/tool_server_repository.h"

#include <nlohmann/json.hpp>

namespace kavri::tools {

// A server's settable fields from a request body, checked: a name; a
// command found on this machine (stdio) or an http URL on this machine's
// loopback (http); well-formed variable names; granted folders that are
// absolute, existing folders other than the root. Throws DomainError invalid
// with a detail naming the field otherwise. Folders are kept canonical, so a
// link cannot later point a grant somewhere else.
store::tool_servers::ToolServerRecord settings_from_body(const nlohmann::json& body);

// The loopback hosts an http server may be on.
bool is_loopback_url(const std::string& url);

} // namespace kavri::tools
