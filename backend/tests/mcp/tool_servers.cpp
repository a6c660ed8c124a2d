#include "mcp/tool_servers.h"

#include "support/wait_until.h"

#include <cstdlib>
#include <stdexcept>

#include <httplib.h>

namespace kavri::mcp::testing {

std::filesystem::path tool_servers_folder() {
  if (const char* folder = std::getenv("KAVRI_MCP_SERVERS_DIR"))
    return folder;
  return KAVRI_MCP_SERVERS_DIR;
}

std::optional<std::filesystem::path> installed_server(const std::string& relative_entry) {
  if (!common::find_on_path("node"))
    return std::nullopt;
  auto entry = tool_servers_folder() / "node_modules" / "@modelcontextprotocol" / relative_entry;
  if (!std::filesystem::exists(entry))
    return std::nullopt;
  return entry;
}

std::filesystem::path misbehaving_server_script() {
  return std::filesystem::path(KAVRI_MCP_TEST_SERVERS_DIR) / "misbehaving_server.py";
}

std::filesystem::path misbehaving_http_server_script() {
  return std::filesystem::path(KAVRI_MCP_TEST_SERVERS_DIR) / "misbehaving_http_server.py";
}

StdioServer::StdioServer(const std::vector<std::string>& argv) {
  auto started = common::start_process(argv, common::StandardInput::Pipe);
  if (auto* message = std::get_if<std::string>(&started))
    throw std::runtime_error("could not start " + argv.front() + ": " + *message);
  m_process.emplace(std::move(std::get<common::ChildProcess>(started)));
}

std::unique_ptr<Transport> StdioServer::transport() const {
  return stdio_transport(m_process->stdin_pipe(), m_process->stdout_pipe(), m_process->stderr_pipe());
}

ListeningServer::ListeningServer(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::map<std::string, std::string>& environment, std::uint16_t port)
    : m_port(port) {
  auto path = common::find_on_path(program);
  if (!path)
    throw std::runtime_error(program + " is not on PATH");
  m_process = std::make_unique<test_support::ChildProcess>(*path, arguments, environment);
  bool listening = test_support::wait_until(
      [&] {
        return static_cast<bool>(httplib::Client("127.0.0.1", m_port).Options("/")) || !m_process->running();
      },
      std::chrono::seconds(60));
  if (!listening || !m_process->running())
    throw std::runtime_error(program + " did not listen on port " + std::to_string(m_port));
}

std::string ListeningServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

ClientOptions test_options() {
  ClientOptions options;
  options.client_version = "test";
  // Starting node on a loaded machine takes seconds; time is not the point here.
  options.request_timeout = std::chrono::seconds(60);
  return options;
}

} // namespace kavri::mcp::testing
