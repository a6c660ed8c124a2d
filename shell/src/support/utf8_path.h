#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kavri {

// Paths to and from the UTF-8 text the shell keeps everywhere. A plain
// std::string would pass through the ANSI code page on Windows, which cannot
// hold every folder name.
inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_from_path(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

} // namespace kavri
