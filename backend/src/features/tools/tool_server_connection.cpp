#include "features/tools/tool_server_connection.h"

#include "common/text.h"
#include "features/tools/installed_folders.h"

namespace kavri::tools {
namespace {

using store::tool_servers::ToolServerRecord;

constexpr std::size_t last_words_length = 300;

service::SandboxedProgram program_of(const ToolServerRecord& record, const std::string& resolved_command,
                                     const std::string& home_folder) {
  service::SandboxedProgram program;
  program.argv.push_back(resolved_command);
  program.argv.insert(program.argv.end(), record.arguments.begin(), record.arguments.end());
  program.environment = record.environment;
  program.network_allowed = record.network_allowed;
  for (const auto& folder : record.folders) {
    program.folders.push_back({folder.path, folder.writable});
  }
  program.installed_folders = installed_folders_for(resolved_command, record.arguments, home_folder);
  return program;
}

std::string last_words(const std::string& errors) {
  std::string words = common::trim(errors);
  if (words.size() > last_words_length) {
    words = "…" + words.substr(words.size() - last_words_length);
  }
  return words;
}

} // namespace

std::variant<std::unique_ptr<ToolServerConnection>, std::string> ToolServerConnection::open(
    const ToolServerRecord& record, const service::SandboxedPrograms& sandbox,
    const std::string& home_folder) {
  std::unique_ptr<ToolServerConnection> connection(new ToolServerConnection());
  std::unique_ptr<mcp::Transport> transport;
  if (record.transport == "http") {
    auto made = mcp::http_transport(record.url);
    if (!made.ok()) {
      return made.error().message;
    }
    transport = std::move(made.value());
  } else {
    auto command = resolve_command(record.command);
    if (!command) {
      return "\"" + record.command + "\" was not found on this machine.";
    }
    auto started = sandbox.start(program_of(record, *command, home_folder));
    if (auto* message = std::get_if<std::string>(&started)) {
      return "The sandbox did not start: " + *message;
    }
    connection->m_process.emplace(std::move(std::get<common::ChildProcess>(started)));
    auto& process = *connection->m_process;
    transport = mcp::stdio_transport(process.stdin_pipe(), process.stdout_pipe(), process.stderr_pipe());
    // The transport keeps copies; the server must see its input end when the transport closes.
    process.close_stdin();
    process.close_output_pipes();
  }
  connection->m_client = std::make_unique<mcp::Client>(std::move(transport), mcp::ClientOptions{});
  auto* changed = &connection->m_tools_changed;
  connection->m_client->on_tools_changed([changed] { *changed = true; });
  auto initialized = connection->m_client->initialize();
  if (!initialized.ok()) {
    return initialized.error().message + connection->ending_detail();
  }
  if (auto problem = connection->refresh_tools()) {
    return *problem;
  }
  return connection;
}

ToolServerConnection::~ToolServerConnection() {
  m_client.reset();
  // Destroying the process kills and reaps it: with bwrap's pid namespace
  // gone, so is everything the server started.
  m_process.reset();
}

std::optional<std::string> ToolServerConnection::refresh_tools() {
  m_tools_changed = false;
  auto listed = m_client->list_tools();
  if (!listed.ok()) {
    return listed.error().message + ending_detail();
  }
  std::lock_guard lock(m_tools_mutex);
  m_tools = std::move(listed.value());
  return std::nullopt;
}

std::vector<mcp::ToolDefinition> ToolServerConnection::tools() const {
  std::lock_guard lock(m_tools_mutex);
  return m_tools;
}

std::string ToolServerConnection::ending_detail() const {
  auto words = m_client ? last_words(m_client->recent_server_errors()) : std::string();
  return words.empty() ? "" : " The server said: " + words;
}

void ToolServerConnection::kill() {
  if (m_process) {
    m_process->kill();
  }
}

} // namespace kavri::tools
