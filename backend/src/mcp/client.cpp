#include "mcp/client.h"

namespace kavri::mcp {

// Filled in by the connection's implementation; until then every call fails
// with a message instead of pretending.
class Connection {
public:
  McpError unavailable() const { return McpError{"The tool client is not available yet."}; }
};

Client::Client(std::unique_ptr<Transport> transport, ClientOptions options)
    : m_connection(std::make_unique<Connection>()) {
  (void)transport;
  (void)options;
}

Client::~Client() = default;

McpResult<nlohmann::json> Client::initialize() { return m_connection->unavailable(); }
McpResult<std::vector<ToolDefinition>> Client::list_tools() { return m_connection->unavailable(); }
void Client::on_tools_changed(std::function<void()> callback) { (void)callback; }
McpResult<ToolCallResult> Client::call_tool(const std::string& name, const nlohmann::json& arguments,
                                            const ToolCallOptions& options) {
  (void)name;
  (void)arguments;
  (void)options;
  return m_connection->unavailable();
}
McpResult<bool> Client::ping() { return m_connection->unavailable(); }
bool Client::is_connected() const { return false; }
std::string Client::recent_server_errors() const { return {}; }
std::string Client::protocol_version() const { return {}; }

std::unique_ptr<Transport> stdio_transport(int to_server_fd, int from_server_fd, int server_errors_fd) {
  (void)to_server_fd;
  (void)from_server_fd;
  (void)server_errors_fd;
  return nullptr;
}

McpResult<std::unique_ptr<Transport>> http_transport(const std::string& loopback_url) {
  (void)loopback_url;
  return McpError{"The tool client is not available yet."};
}

} // namespace kavri::mcp
