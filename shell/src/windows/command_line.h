#pragma once

#include <string>
#include <vector>

namespace kavri {

// The one command-line string that CreateProcessW takes, built so that the C
// runtime's argument parsing in the child (CommandLineToArgvW's rules) gives
// back exactly `program` and `arguments`. The program is always quoted: a
// path holds no quote, and a file name never ends in a backslash.
std::wstring windows_command_line(const std::wstring& program, const std::vector<std::wstring>& arguments);

// One argument as those rules read it: bare when nothing in it needs quoting,
// else in quotes with each quote escaped and the backslashes before a quote,
// or before the closing quote, doubled.
std::wstring quoted_windows_argument(const std::wstring& argument);

} // namespace kavri
