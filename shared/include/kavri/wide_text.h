#pragma once

#include <string>
#include <string_view>

namespace kavri {

// Windows only: the system's wide (UTF-16) text at its interface, UTF-8
// everywhere else. Text that is not valid UTF-8 or UTF-16 is converted with
// replacement characters rather than refused.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

} // namespace kavri
