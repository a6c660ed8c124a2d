#include "features/tools/tool_server_settings.h"

#include "common/domain_error.h"
#include "common/text.h"
#include "features/tools/installed_folders.h"

#include <filesystem>
#include <regex>

namespace kavri::tools {
namespace {

using store::tool_servers::FolderGrant;
using store::tool_servers::ToolServerRecord;

constexpr std::size_t longest_name = 80;
constexpr std::size_t longest_text = 4096;

std::string text_field(const nlohmann::json& body, const char* field, bool required) {
  if (!body.contains(field) || body[field].is_null()) {
    if (required) {
      throw common::invalid(std::string("\"") + field + "\" is required.");
    }
    return "";
  }
  if (!body[field].is_string()) {
    throw common::invalid(std::string("\"") + field + "\" must be text.");
  }
  auto text = body[field].get<std::string>();
  if (text.size() > longest_text || text.find('\0') != std::string::npos) {
    throw common::invalid(std::string("\"") + field + "\" is too long or holds a NUL character.");
  }
  return text;
}

const nlohmann::json& list_field(const nlohmann::json& body, const char* field) {
  static const nlohmann::json empty = nlohmann::json::array();
  if (!body.contains(field) || body[field].is_null()) {
    return empty;
  }
  if (!body[field].is_array() || body[field].size() > 256) {
    throw common::invalid(std::string("\"") + field + "\" must be a list (of at most 256).");
  }
  return body[field];
}

std::vector<std::string> arguments_of(const nlohmann::json& body) {
  std::vector<std::string> arguments;
  for (const auto& argument : list_field(body, "arguments")) {
    if (!argument.is_string() || argument.get<std::string>().size() > longest_text ||
        argument.get<std::string>().find('\0') != std::string::npos) {
      throw common::invalid("Each of \"arguments\" must be text without NUL characters.");
    }
    arguments.push_back(argument.get<std::string>());
  }
  return arguments;
}

std::vector<std::pair<std::string, std::string>> environment_of(const nlohmann::json& body) {
  static const std::regex variable_name("[A-Za-z_][A-Za-z0-9_]*");
  std::vector<std::pair<std::string, std::string>> environment;
  for (const auto& variable : list_field(body, "environment")) {
    if (!variable.is_object()) {
      throw common::invalid("Each of \"environment\" must be {\"name\", \"value\"}.");
    }
    auto name = common::trim(text_field(variable, "name", true));
    if (!std::regex_match(name, variable_name)) {
      throw common::invalid("\"" + name + "\" is not a variable name: use letters, digits and _.");
    }
    environment.emplace_back(name, text_field(variable, "value", false));
  }
  return environment;
}

std::vector<FolderGrant> folders_of(const nlohmann::json& body) {
  namespace fs = std::filesystem;
  std::vector<FolderGrant> folders;
  for (const auto& folder : list_field(body, "folders")) {
    if (!folder.is_object()) {
      throw common::invalid("Each of \"folders\" must be {\"path\", \"access\"}.");
    }
    const auto path = text_field(folder, "path", true);
    const auto access = text_field(folder, "access", false);
    if (access != "read_only" && access != "read_write") {
      throw common::invalid("A folder's \"access\" is \"read_only\" or \"read_write\".");
    }
    std::error_code error;
    if (!fs::path(path).is_absolute() || !fs::is_directory(path, error)) {
      throw common::invalid("\"" + path + "\" is not a folder on this machine (give its full path).");
    }
    auto canonical = fs::canonical(path, error);
    if (error || canonical == canonical.root_path()) {
      throw common::invalid("The whole file system cannot be granted; choose a folder.");
    }
    folders.push_back({canonical.string(), access == "read_write"});
  }
  return folders;
}

} // namespace

bool is_loopback_url(const std::string& url) {
  static const std::regex loopback(R"(http://(127\.0\.0\.1|localhost|\[::1\])(:[0-9]{1,5})?(/[^\s]*)?)",
                                   std::regex::icase);
  return std::regex_match(url, loopback);
}

ToolServerRecord settings_from_body(const nlohmann::json& body) {
  if (!body.is_object()) {
    throw common::invalid("The body must be a JSON object.");
  }
  ToolServerRecord record;
  record.name = common::trim(text_field(body, "name", true));
  if (record.name.empty() || record.name.size() > longest_name) {
    throw common::invalid("A server needs a name of at most 80 characters.");
  }
  record.transport = text_field(body, "transport", false);
  if (record.transport.empty()) {
    record.transport = "stdio";
  }
  if (record.transport == "stdio") {
    record.command = common::trim(text_field(body, "command", true));
    if (record.command.empty()) {
      throw common::invalid("A server started by a command needs the command.");
    }
    if (!resolve_command(record.command)) {
      throw common::invalid(
          "\"" + record.command +
          "\" was not found: give its full path, or a program in /usr/local/bin, /usr/bin or /bin.");
    }
    record.arguments = arguments_of(body);
  } else if (record.transport == "http") {
    record.url = common::trim(text_field(body, "url", true));
    if (!is_loopback_url(record.url)) {
      throw common::invalid(
          "A server reached by URL must be on this machine: http://127.0.0.1:PORT/… "
          "(or localhost, or [::1]).");
    }
  } else {
    throw common::invalid("\"transport\" is \"stdio\" or \"http\".");
  }
  record.environment = environment_of(body);
  if (body.contains("network_allowed") && !body["network_allowed"].is_boolean()) {
    throw common::invalid("\"network_allowed\" must be true or false.");
  }
  record.network_allowed = body.value("network_allowed", false);
  record.folders = folders_of(body);
  return record;
}

} // namespace kavri::tools
