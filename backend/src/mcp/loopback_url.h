#pragma once

#include "mcp/mcp_result.h"

#include <string>

namespace kavri::mcp {

struct LoopbackUrl {
  std::string host; // as httplib takes it: "127.0.0.1", "::1", "localhost"
  int port = 80;
  std::string path; // "/mcp"; "/" when the URL has none
};

// Accepts http URLs on this computer only; anything else gets a human reason.
McpResult<LoopbackUrl> parse_loopback_url(const std::string& url);

} // namespace kavri::mcp
