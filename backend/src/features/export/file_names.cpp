#include "features/export/file_names.h"

namespace kavri::exports {

namespace {

constexpr std::size_t largest_part_length = 60;

bool is_kept(char character) {
  return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
         (character >= '0' && character <= '9') || character == '_';
}

} // namespace

std::string safe_name_part(std::string_view text, std::string_view fallback) {
  std::string part;
  for (const char character : text) {
    if (part.size() >= largest_part_length) {
      break;
    }
    if (is_kept(character)) {
      part.push_back(character);
    } else if (!part.empty() && part.back() != '-') {
      part.push_back('-');
    }
  }
  while (!part.empty() && part.back() == '-') {
    part.pop_back();
  }
  return part.empty() ? std::string(fallback) : part;
}

std::string download_file_name(std::string_view part, std::string_view iso_time, std::string_view extension) {
  return "kavri-" + std::string(part) + "-" + std::string(iso_time.substr(0, 10)) + "." +
         std::string(extension);
}

std::string attachment_disposition(const std::string& file_name) {
  return "attachment; filename=\"" + file_name + "\"";
}

std::string UniqueNames::take(const std::string& stem, const std::string& extension) {
  std::string name = stem + "." + extension;
  for (int number = 2; m_taken.contains(name); ++number) {
    name = stem + "-" + std::to_string(number) + "." + extension;
  }
  m_taken.insert(name);
  return name;
}

} // namespace kavri::exports
