// kavri-mcp-client [--call TOOL JSON] URL
//
// Connects to a streamable-HTTP tool server on this computer, initializes,
// lists its tools and calls them, printing each step as one JSON line. With
// --call only that tool is called, with those arguments; without it every
// listed tool is called with arguments made up from its input schema (the
// conformance suite's scenario servers check that a call arrives). The
// conformance runner appends the URL and names the scenario in
// MCP_CONFORMANCE_SCENARIO, which is printed for the record.
#include "mcp/client.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using kavri::mcp::Client;
using kavri::mcp::ToolDefinition;

void print(const nlohmann::json& line) {
  std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

int fail(const std::string& step, const std::string& message) {
  print({{"step", step}, {"error", message}});
  std::cerr << "kavri-mcp-client: " << step << ": " << message << "\n";
  return 1;
}

// A value of the schema's type for every required property: enough for a
// server that checks the call arrives with well-typed arguments.
nlohmann::json made_up_arguments(const nlohmann::json& schema) {
  nlohmann::json arguments = nlohmann::json::object();
  if (!schema.is_object() || !schema.contains("properties") || !schema["properties"].is_object())
    return arguments;
  const nlohmann::json& properties = schema["properties"];
  nlohmann::json required = schema.value("required", nlohmann::json::array());
  int next_number = 2;
  for (const auto& name : required) {
    if (!name.is_string() || !properties.contains(name.get<std::string>()))
      continue;
    const nlohmann::json& property = properties[name.get<std::string>()];
    std::string type = property.is_object() ? property.value("type", "string") : "string";
    if (type == "number" || type == "integer")
      arguments[name.get<std::string>()] = next_number++;
    else if (type == "boolean")
      arguments[name.get<std::string>()] = true;
    else if (type == "array")
      arguments[name.get<std::string>()] = nlohmann::json::array();
    else if (type == "object")
      arguments[name.get<std::string>()] = nlohmann::json::object();
    else
      arguments[name.get<std::string>()] = "test";
  }
  return arguments;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::optional<std::pair<std::string, nlohmann::json>> only_call;
  if (arguments.size() == 3 && arguments[0] == "--call") {
    nlohmann::json call_arguments = nlohmann::json::parse(arguments[2], nullptr, false);
    if (call_arguments.is_discarded() || !call_arguments.is_object())
      return fail("arguments", "--call takes a tool name and a JSON object");
    only_call.emplace(arguments[1], call_arguments);
    arguments.erase(arguments.begin(), arguments.begin() + 3);
  }
  if (arguments.size() != 1) {
    std::cerr << "usage: kavri-mcp-client [--call TOOL JSON] URL\n";
    return 2;
  }
  if (const char* scenario = std::getenv("MCP_CONFORMANCE_SCENARIO"))
    print({{"scenario", scenario}});

  auto transport = kavri::mcp::http_transport(arguments[0]);
  if (!transport.ok())
    return fail("connect", transport.error().message);
  kavri::mcp::ClientOptions options;
  options.client_version = KAVRI_VERSION;
  Client client(std::move(transport.value()), options);

  auto server = client.initialize();
  if (!server.ok())
    return fail("initialize", server.error().message);
  print(
      {{"step", "initialize"}, {"server", server.value()}, {"protocol_version", client.protocol_version()}});

  auto tools = client.list_tools();
  if (!tools.ok())
    return fail("tools/list", tools.error().message);
  nlohmann::json names = nlohmann::json::array();
  for (const ToolDefinition& tool : tools.value())
    names.push_back(tool.name);
  print({{"step", "tools/list"}, {"tools", names}});

  std::vector<std::pair<std::string, nlohmann::json>> calls;
  if (only_call) {
    calls.push_back(*only_call);
  } else {
    for (const ToolDefinition& tool : tools.value())
      calls.emplace_back(tool.name, made_up_arguments(tool.input_schema));
  }
  int status = 0;
  for (const auto& [name, call_arguments] : calls) {
    kavri::mcp::ToolCallOptions call_options;
    call_options.timeout = std::chrono::seconds(20);
    auto result = client.call_tool(name, call_arguments, call_options);
    if (!result.ok()) {
      status = fail("tools/call " + name, result.error().message);
      continue;
    }
    print({{"step", "tools/call"},
           {"tool", name},
           {"arguments", call_arguments},
           {"is_error", result.value().is_error},
           {"text", result.value().text}});
  }
  return status;
}
