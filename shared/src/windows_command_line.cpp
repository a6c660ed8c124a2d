#include "kavri/windows_command_line.h"

namespace kavri {
namespace {

bool needs_quotes(std::string_view argument) {
  return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

} // namespace

std::string quoted_windows_argument(std::string_view argument) {
  if (!needs_quotes(argument))
    return std::string(argument);
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char character : argument) {
    if (character == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and one more escapes the quote;
    // elsewhere they stand for themselves.
    if (character == '"')
      quoted.append(backslashes * 2 + 1, '\\');
    else
      quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += character;
  }
  // Doubled before the closing quote, so that it still closes.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::optional<std::string> windows_command_line(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].find('"') != std::string::npos)
    return std::nullopt;
  std::string line = needs_quotes(argv[0]) ? "\"" + argv[0] + "\"" : argv[0];
  for (std::size_t index = 1; index < argv.size(); ++index) {
    line += ' ';
    line += quoted_windows_argument(argv[index]);
  }
  return line;
}

} // namespace kavri
