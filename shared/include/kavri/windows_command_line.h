#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavri {

// The command line that a Windows program splits back into exactly `argv`
// (UTF-8 in and out). Windows hands a program one string, and its C runtime
// splits it: whitespace separates, double quotes group, and backslashes are
// literal except in front of a double quote, where they escape in pairs.
// argv[0] follows the runtime's simpler rule for the program name (up to the
// closing quote, no escapes), so it cannot hold a double quote: nothing then.
std::optional<std::string> windows_command_line(const std::vector<std::string>& argv);

// One argument after the first as those rules read it: bare when nothing in
// it needs quoting, else in quotes with each quote escaped and the
// backslashes before a quote, or before the closing quote, doubled.
std::string quoted_windows_argument(std::string_view argument);

} // namespace kavri
