#pragma once

// The conversions live in the library the backend shares with the shell.
#include <kavri/wide_text.h>

#include <string>

namespace kavri::common {

using kavri::utf8_from_wide;
using kavri::wide_from_utf8;

// Windows only: the system's own words for an error code from GetLastError(), in UTF-8.
std::string system_error_text(unsigned long code);

} // namespace kavri::common
