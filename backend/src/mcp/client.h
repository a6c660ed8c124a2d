#pragma once

#include "mcp/mcp_result.h"
#include "mcp/mcp_types.h"
#include "mcp/transport.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavri::mcp {

class Connection;

// One conversation with one MCP server over a transport. A reader thread per
// client takes the server's messages: answers, progress, notifications, and
// the server's own requests (ping is answered, anything else refused). Every
// method may be called from any thread and several calls may be in flight at
// once; each ends with its answer, its time-out, a stop, or the server's end.
class Client {
public:
  Client(std::unique_ptr<Transport> transport, ClientOptions options);
  // Gives up on what is still in flight (telling the server) and closes the
  // connection; joins the reader thread.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Offers the newest protocol version we speak and accepts the server's
  // answer if we speak it too, then sends notifications/initialized. Returns
  // the server's serverInfo ({"name", "version", ...}).
  McpResult<nlohmann::json> initialize();
  // Every tool, following nextCursor page by page.
  McpResult<std::vector<ToolDefinition>> list_tools();
  // Runs on the reader thread when the server says its tools changed: keep it
  // short and never call the Client from it (post the work elsewhere).
  void on_tools_changed(std::function<void()> callback);
  McpResult<ToolCallResult> call_tool(const std::string& name, const nlohmann::json& arguments,
                                      const ToolCallOptions& options);
  McpResult<bool> ping();
  // False once the server exited or broke the protocol; every later call
  // fails at once with the reason.
  bool is_connected() const;
  // The last few KiB the server wrote to its standard error (stdio only).
  std::string recent_server_errors() const;
  // The protocol version initialize agreed on; empty before.
  std::string protocol_version() const;

private:
  std::unique_ptr<Connection> m_connection;
  mutable std::mutex m_mutex;
  std::string m_protocol_version;
};

} // namespace kavri::mcp
