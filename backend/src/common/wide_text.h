#pragma once

#include <string>
#include <string_view>

namespace kavri::common {

// Windows only: the system's wide (UTF-16) text at its interface, UTF-8
// everywhere else. Text that is not valid UTF-8 or UTF-16 is converted with
// replacement characters rather than refused.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

// The system's own words for an error code from GetLastError(), in UTF-8.
std::string system_error_text(unsigned long code);

} // namespace kavri::common
