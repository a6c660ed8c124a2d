#pragma once

#include <string>
#include <string_view>

namespace kavri {

// UTF-16 only at the Windows API edge; every other string in the shell is UTF-8.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

} // namespace kavri
