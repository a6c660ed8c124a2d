#include "common/invisible_characters.h"

#include <cstdio>
#include <vector>

namespace kavri::common {

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Unicode's format characters (general category Cf) and blank-drawing fillers.
constexpr CodePointRange invisible_ranges[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x180E, 0x180E},   {0x200B, 0x200F},
    {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0x3164, 0x3164},   {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

// Pictographs that emoji sequences join: Extended_Pictographic, taken by
// whole blocks where the property covers most of one.
constexpr CodePointRange pictographic_ranges[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139}, {0x2194, 0x21AA}, {0x231A, 0x23FF},   {0x24C2, 0x24C2},   {0x25AA, 0x25FE},
    {0x2600, 0x27BF}, {0x2934, 0x2935}, {0x2B05, 0x2B55},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297}, {0x3299, 0x3299}, {0x1F000, 0x1FAFF}, {0x1FC00, 0x1FFFD},
};

// Scripts whose spelling depends on the zero-width joiner and non-joiner:
// between two of their letters the joiner changes the drawn shape, so it
// hides nothing there (Arabic and its extensions, the Indic scripts).
constexpr CodePointRange joining_script_ranges[] = {
    {0x0600, 0x06FF}, {0x0750, 0x077F}, {0x08A0, 0x08FF},
    {0x0900, 0x0DFF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFC},
};

constexpr char32_t zero_width_non_joiner = 0x200C;
constexpr char32_t zero_width_joiner = 0x200D;
constexpr char32_t emoji_presentation_selector = 0xFE0F;

template <std::size_t count>
bool in_ranges(char32_t code_point, const CodePointRange (&ranges)[count]) {
  for (const auto& range : ranges) {
    if (code_point >= range.first && code_point <= range.last) {
      return true;
    }
  }
  return false;
}

bool is_noncharacter(char32_t code_point) {
  return (code_point >= 0xFDD0 && code_point <= 0xFDEF) || (code_point & 0xFFFE) == 0xFFFE;
}

bool is_invisible(char32_t code_point) {
  return in_ranges(code_point, invisible_ranges) || is_noncharacter(code_point);
}

// A joiner drawn as part of what surrounds it: U+200D inside an emoji
// sequence such as 👩‍💻 (the pictograph before it may carry its presentation
// selector), or either joiner between two letters of a joining script.
bool is_visible_joiner(const std::vector<char32_t>& code_points, std::size_t index) {
  const char32_t joiner = code_points[index];
  if ((joiner != zero_width_joiner && joiner != zero_width_non_joiner) || index == 0 ||
      index + 1 == code_points.size()) {
    return false;
  }
  char32_t before = code_points[index - 1];
  const char32_t after = code_points[index + 1];
  if (in_ranges(before, joining_script_ranges) && in_ranges(after, joining_script_ranges)) {
    return true;
  }
  if (joiner != zero_width_joiner) {
    return false;
  }
  if (before == emoji_presentation_selector && index >= 2) {
    before = code_points[index - 2];
  }
  return in_ranges(before, pictographic_ranges) && in_ranges(after, pictographic_ranges);
}

// Decodes valid UTF-8.
std::vector<char32_t> code_points_of(std::string_view text) {
  std::vector<char32_t> code_points;
  for (std::size_t index = 0; index < text.size();) {
    const auto lead = static_cast<unsigned char>(text[index++]);
    int following = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t code_point = following == 0   ? lead
                          : following == 1 ? lead & 0x1F
                          : following == 2 ? lead & 0x0F
                                           : lead & 0x07;
    for (; following > 0 && index < text.size(); --following) {
      code_point = (code_point << 6) | (static_cast<unsigned char>(text[index++]) & 0x3F);
    }
    code_points.push_back(code_point);
  }
  return code_points;
}

} // namespace

std::optional<char32_t> first_invisible_character(std::string_view text) {
  const std::vector<char32_t> code_points = code_points_of(text);
  for (std::size_t index = 0; index < code_points.size(); ++index) {
    const char32_t code_point = code_points[index];
    if (code_point >= 0xAD && is_invisible(code_point) && !is_visible_joiner(code_points, index)) {
      return code_point;
    }
  }
  return std::nullopt;
}

std::string code_point_name(char32_t code_point) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
  return name;
}

} // namespace kavri::common
