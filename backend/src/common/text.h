#pragma once

#include <string>
#include <string_view>

namespace kavri::common {

// Trims ASCII white space (space, tab, CR, LF, FF, VT) from both ends.
std::string trim(std::string_view text);

bool is_valid_utf8(std::string_view text);

// True for a byte that continues a UTF-8 sequence rather than starts one.
bool is_utf8_continuation_byte(unsigned char byte);

// The nearest character boundary at or before / at or after `position`, so a
// cut there never splits a UTF-8 sequence. `position` may be text.size().
std::size_t character_boundary_at_or_before(std::string_view text, std::size_t position);
std::size_t character_boundary_at_or_after(std::string_view text, std::size_t position);

// True when the text holds a C0 or C1 control character or DEL. Expects valid UTF-8.
bool has_control_characters(std::string_view text);

// Number of Unicode code points. Expects valid UTF-8.
std::size_t code_point_count(std::string_view text);

std::string to_lower_ascii(std::string_view text);

// The text in double quotes, each double quote in it doubled: how SQL writes
// an identifier and FTS5 a string, so the text is read as it is.
std::string double_quoted(std::string_view text);

} // namespace kavri::common
