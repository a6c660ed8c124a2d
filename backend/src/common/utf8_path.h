#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kavri::common {

// A path as UTF-8 text and back. path::string() would use the system's
// narrow encoding, which on Windows is a code page that cannot spell every name.
std::string utf8_of(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view text);

} // namespace kavri::common
