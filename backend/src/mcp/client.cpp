#include "mcp/client.h"

#include "mcp/connection.h"
#include "mcp/protocol_versions.h"
#include "mcp/tool_result_text.h"
#include "mcp/wording.h"

#include <algorithm>
#include <set>

namespace kavri::mcp {
namespace {

std::string string_field(const nlohmann::json& object, const char* name) {
  auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

McpError malformed_answer(const std::string& method) {
  return McpError{"The tool server's answer to " + method + " was not what the protocol describes."};
}

} // namespace

Client::Client(std::unique_ptr<Transport> transport, ClientOptions options)
    : m_connection(std::make_unique<Connection>(std::move(transport), std::move(options))) {}

Client::~Client() = default;

McpResult<nlohmann::json> Client::initialize() {
  const ClientOptions& options = m_connection->options();
  nlohmann::json client_info = {{"name", options.client_name},
                                {"version", options.client_version.empty() ? "0" : options.client_version}};
  nlohmann::json params = {{"protocolVersion", newest_protocol_version()},
                           {"capabilities", nlohmann::json::object()},
                           {"clientInfo", client_info}};
  RequestSettings settings;
  settings.timeout = options.request_timeout;
  settings.cancellable = false;
  auto answer = m_connection->request("initialize", std::move(params), settings);
  if (!answer.ok())
    return answer.error();
  const nlohmann::json& result = answer.value().result;
  if (!result.is_object())
    return malformed_answer("initialize");
  std::string version = string_field(result, "protocolVersion");
  if (!is_supported_protocol_version(version))
    return McpError{"The tool server speaks MCP version \"" + version.substr(0, 40) +
                    "\", which Kavri Vude does not support."};
  m_connection->transport().set_protocol_version(version);
  {
    std::lock_guard lock(m_mutex);
    m_protocol_version = version;
  }
  auto sent = m_connection->notify("notifications/initialized", nlohmann::json::object());
  if (!sent.ok())
    return sent.error();
  auto server_info = result.find("serverInfo");
  return server_info != result.end() && server_info->is_object() ? *server_info : nlohmann::json::object();
}

McpResult<std::vector<ToolDefinition>> Client::list_tools() {
  std::vector<ToolDefinition> tools;
  std::set<std::string> cursors_seen;
  std::string cursor;
  RequestSettings settings;
  settings.timeout = m_connection->options().request_timeout;
  while (true) {
    nlohmann::json params = nlohmann::json::object();
    if (!cursor.empty())
      params["cursor"] = cursor;
    auto answer = m_connection->request("tools/list", std::move(params), settings);
    if (!answer.ok())
      return answer.error();
    const nlohmann::json& result = answer.value().result;
    auto listed = result.is_object() ? result.find("tools") : result.end();
    if (!result.is_object() || listed == result.end() || !listed->is_array())
      return malformed_answer("tools/list");
    for (const auto& tool : *listed) {
      if (!tool.is_object() || string_field(tool, "name").empty())
        return malformed_answer("tools/list");
      ToolDefinition definition;
      definition.name = string_field(tool, "name");
      definition.title = string_field(tool, "title");
      if (definition.title.empty() && tool.contains("annotations") && tool["annotations"].is_object())
        definition.title = string_field(tool["annotations"], "title");
      definition.description = string_field(tool, "description");
      auto schema = tool.find("inputSchema");
      if (schema != tool.end() && schema->is_object())
        definition.input_schema = *schema;
      tools.push_back(std::move(definition));
    }
    cursor = string_field(result, "nextCursor");
    // A server that hands out the same cursor twice would page forever.
    if (cursor.empty() || !cursors_seen.insert(cursor).second)
      return tools;
  }
}

void Client::on_tools_changed(std::function<void()> callback) {
  m_connection->on_tools_changed(std::move(callback));
}

McpResult<ToolCallResult> Client::call_tool(const std::string& name, const nlohmann::json& arguments,
                                            const ToolCallOptions& options) {
  RequestSettings settings;
  settings.timeout = options.timeout;
  settings.stop = options.stop;
  settings.on_progress = options.on_progress;
  nlohmann::json params = {{"name", name},
                           {"arguments", arguments.is_object() ? arguments : nlohmann::json::object()}};
  auto answer = m_connection->request("tools/call", std::move(params), settings);
  if (!answer.ok())
    return answer.error();
  nlohmann::json& result = answer.value().result;
  if (!result.is_object())
    return malformed_answer("tools/call");
  ToolCallResult call;
  call.text = tool_result_text(result);
  auto content = result.find("content");
  if (content != result.end() && content->is_array())
    call.content = std::move(*content);
  auto is_error = result.find("isError");
  call.is_error = is_error != result.end() && is_error->is_boolean() && is_error->get<bool>();
  call.size_bytes = answer.value().size_bytes;
  return call;
}

McpResult<bool> Client::ping() {
  RequestSettings settings;
  settings.timeout = m_connection->options().request_timeout;
  auto answer = m_connection->request("ping", nullptr, settings);
  if (!answer.ok())
    return answer.error();
  return true;
}

bool Client::is_connected() const { return m_connection->is_connected(); }

std::string Client::recent_server_errors() const { return m_connection->transport().recent_server_errors(); }

std::string Client::protocol_version() const {
  std::lock_guard lock(m_mutex);
  return m_protocol_version;
}

} // namespace kavri::mcp
