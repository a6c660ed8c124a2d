#pragma once

// The quoting lives in the library the backend shares with the shell.
#include <kavri/windows_command_line.h>

namespace kavri::common {

using kavri::windows_command_line;

} // namespace kavri::common
