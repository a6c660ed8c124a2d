#pragma once

#include "common/child_process.h"
#include "mcp/client.h"
#include "service/sandboxed_programs.h"
#include "store/tool_server_repository.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kavri::tools {

// One started tool server: its sandboxed process (for a command) and the
// MCP conversation with it, initialised and with its tools listed.
class ToolServerConnection {
public:
  // The connection, or a human message saying why the server did not start.
  static std::variant<std::unique_ptr<ToolServerConnection>, std::string> open(
      const store::tool_servers::ToolServerRecord& record, const service::SandboxedPrograms& sandbox,
      const std::string& home_folder);

  // Ends the conversation, then the sandbox with everything in it.
  ~ToolServerConnection();
  ToolServerConnection(const ToolServerConnection&) = delete;
  ToolServerConnection& operator=(const ToolServerConnection&) = delete;

  mcp::Client& client() { return *m_client; }
  // A copy: another run may list the tools again meanwhile.
  std::vector<mcp::ToolDefinition> tools() const;
  // Lists the tools again; the reason when that failed.
  std::optional<std::string> refresh_tools();
  // Set from the reader thread when the server says its tools changed.
  bool tools_changed() const { return m_tools_changed; }
  bool is_alive() const { return m_client && m_client->is_connected(); }
  // Why the server is gone: its last words on standard error, where it left any.
  std::string ending_detail() const;
  // Kills the server's sandbox now; calls in flight end with its end.
  void kill();

private:
  ToolServerConnection() = default;

  std::optional<common::ChildProcess> m_process;
  std::unique_ptr<mcp::Client> m_client;
  mutable std::mutex m_tools_mutex;
  std::vector<mcp::ToolDefinition> m_tools;
  std::atomic<bool> m_tools_changed{false};
};

} // namespace kavri::tools
