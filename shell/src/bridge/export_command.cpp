#include "bridge/export_command.h"

#include "bridge/shell_commands.h"

#include <algorithm>
#include <cctype>

namespace kavri {

namespace {

constexpr std::string_view export_path = "/export";
constexpr std::size_t longest_path = 4096;
constexpr std::size_t longest_file_name = 200;
constexpr const char* fallback_file_name = "Kavri Vude export";

// The characters a query of the backend's own making holds: unreserved ones,
// percent escapes and the query's separators. No space, fragment, backslash
// or line break gets through to the request line.
bool is_query_character(char character) {
  const auto byte = static_cast<unsigned char>(character);
  return std::isalnum(byte) || std::string_view("-._~%&=+").find(character) != std::string_view::npos;
}

bool is_export_address(std::string_view path) {
  if (path.size() > longest_path || !path.starts_with(export_path))
    return false;
  const auto rest = path.substr(export_path.size());
  if (rest.empty())
    return true;
  if (rest.front() != '?')
    return false;
  return std::all_of(rest.begin() + 1, rest.end(), is_query_character);
}

} // namespace

std::string safe_file_name(std::string_view suggested) {
  const auto last_separator = suggested.find_last_of("/\\");
  if (last_separator != std::string_view::npos)
    suggested.remove_prefix(last_separator + 1);
  std::string name;
  for (char character : suggested) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == 0x7f || std::string_view(":*?\"<>|").find(character) != std::string_view::npos)
      continue;
    name += character;
  }
  // A leading dot would hide the file, and "." or ".." are not files at all.
  const auto first_kept = name.find_first_not_of(". ");
  name = first_kept == std::string::npos ? std::string() : name.substr(first_kept);
  while (!name.empty() && name.back() == ' ')
    name.pop_back();
  if (name.size() > longest_file_name) {
    // Cut on a character boundary, never inside a UTF-8 sequence.
    std::size_t cut = longest_file_name;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
      --cut;
    name.resize(cut);
  }
  return name.empty() ? fallback_file_name : name;
}

Result<ExportSaveRequest> export_save_request(const Json& arguments, BackendState& state) {
  if (!arguments.is_object() || !arguments.contains("path") || !arguments["path"].is_string())
    return Failure{"save_export needs the export's path."};
  const auto path = arguments["path"].get<std::string>();
  if (!is_export_address(path))
    return Failure{"save_export only saves the backend's exports."};
  std::string suggested;
  if (arguments.contains("suggested_name") && arguments["suggested_name"].is_string())
    suggested = arguments["suggested_name"].get<std::string>();
  auto runtime = backend_runtime(state);
  if (!runtime.ok())
    return runtime.failure();
  const auto& record = runtime.value();
  ExportSaveRequest request;
  request.address =
      "http://" + record["host"].get<std::string>() + ":" + std::to_string(record["port"].get<int>()) + path;
  request.token = record["token"].get<std::string>();
  request.suggested_name = safe_file_name(suggested);
  return request;
}

} // namespace kavri
