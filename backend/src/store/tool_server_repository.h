#pragma once

#include "store/database.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavri::store::tool_servers {

struct FolderGrant {
  std::string path;
  bool writable = false;
};

// A tool server as the person configured it, with the tools it listed when
// it last ran (so its tools can be shown and switched without starting it).
struct ToolServerRecord {
  std::string id;
  std::string name;
  std::string transport; // "stdio" or "http"
  std::string command;
  std::vector<std::string> arguments;
  std::string url;
  std::vector<std::pair<std::string, std::string>> environment;
  bool network_allowed = false;
  std::vector<FolderGrant> folders;
  nlohmann::json tools = nlohmann::json::array(); // [{name, title, description, input_schema}]
  std::string created_at;
};

// Oldest first, the order the person added them.
std::vector<ToolServerRecord> list_tool_servers(Connection& connection);
std::optional<ToolServerRecord> find_tool_server(Connection& connection, const std::string& id);

// Gives the record a fresh id and time; returns it as stored.
ToolServerRecord add_tool_server(Connection& connection, ToolServerRecord record);
// False when no server has that id. Keeps the id, time and listed tools.
bool update_tool_server(Connection& connection, const ToolServerRecord& record);
bool delete_tool_server(Connection& connection, const std::string& id);
void store_listed_tools(Connection& connection, const std::string& id, const nlohmann::json& tools);

} // namespace kavri::store::tool_servers
