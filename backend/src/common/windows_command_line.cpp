#include "common/windows_command_line.h"

namespace kavri::common {
namespace {

bool needs_quotes(const std::string& argument) {
  return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string::npos;
}

void append_quoted(std::string& line, const std::string& argument) {
  if (!needs_quotes(argument)) {
    line += argument;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (char character : argument) {
    if (character == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and one more escapes the quote;
    // elsewhere they stand for themselves.
    if (character == '"')
      line.append(backslashes * 2 + 1, '\\');
    else
      line.append(backslashes, '\\');
    backslashes = 0;
    line += character;
  }
  // Doubled before the closing quote, so that it still closes.
  line.append(backslashes * 2, '\\');
  line += '"';
}

} // namespace

std::optional<std::string> windows_command_line(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].find('"') != std::string::npos)
    return std::nullopt;
  std::string line = needs_quotes(argv[0]) ? "\"" + argv[0] + "\"" : argv[0];
  for (std::size_t index = 1; index < argv.size(); ++index) {
    line += ' ';
    append_quoted(line, argv[index]);
  }
  return line;
}

} // namespace kavri::common
