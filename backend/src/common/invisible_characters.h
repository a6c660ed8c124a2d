#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavri::common {

// The first code point that a name shown on screen must not hold, if any:
// Unicode format characters (bidirectional controls such as U+202E, zero-width
// spaces and joiners, the byte-order mark, tag characters, ...), letters that
// draw as blanks (Hangul fillers), and noncharacters (U+FDD0..U+FDEF and every
// U+xxFFFE / U+xxFFFF). Such text could make one name look like another. A
// joiner is allowed where it is part of what is drawn: U+200D inside an emoji
// sequence, and either joiner between two letters of Arabic or an Indic
// script. Expects valid UTF-8.
std::optional<char32_t> first_invisible_character(std::string_view text);

// "U+202E": how a detail names a code point.
std::string code_point_name(char32_t code_point);

} // namespace kavri::common
