/*
 * ASCII and UTF-8 helpers that work on raw bytes: trimming, lower-casing, checking UTF-8, counting
 * code points, finding cut points that keep a sequence whole, spotting control characters and
 * quoting. Counting and the control check assume valid UTF-8 and do not check it themselves.
 */
#include "common/text.h"

#include <cstdint>

namespace kavri::common {

namespace {

bool is_ascii_space(char character) {
  return character == ' ' || character == '\t' || character == '\r' || character == '\n' ||
         character == '\f' || character == '\v';
}

} // namespace

bool is_utf8_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Steps back over continuation bytes. In "é" (C3 A9), position 1 gives 0; positions 0 and
// text.size() are returned as they are.
std::size_t character_boundary_at_or_before(std::string_view text, std::size_t position) {
  while (position > 0 && position < text.size() &&
         is_utf8_continuation_byte(static_cast<unsigned char>(text[position]))) {
    --position;
  }
  return position;
}

// Steps forward past continuation bytes, so position 1 in "é" gives 2, the end.
std::size_t character_boundary_at_or_after(std::string_view text, std::size_t position) {
  while (position < text.size() && is_utf8_continuation_byte(static_cast<unsigned char>(text[position]))) {
    ++position;
  }
  return position;
}

std::string trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  // Text that is all white space comes back empty.
  while (begin < end && is_ascii_space(text[begin])) {
    ++begin;
  }
  while (end > begin && is_ascii_space(text[end - 1])) {
    --end;
  }
  return std::string(text.substr(begin, end - begin));
}

// Reads each sequence's length from its lead byte, then checks that it fits, that its bytes are
// continuations, and that the code point is neither overlong, nor a surrogate, nor above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
  std::size_t index = 0;
  while (index < text.size()) {
    const auto lead = static_cast<unsigned char>(text[index]);
    std::size_t length = 0;
    std::uint32_t code_point = 0;
    if (lead < 0x80) {
      ++index;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code_point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code_point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code_point = lead & 0x07;
    } else {
      // A stray continuation byte (10xxxxxx) or a lead byte of F8 or above starts no valid
      // sequence.
      return false;
    }
    if (index + length > text.size()) {
      return false;
    }
    for (std::size_t offset = 1; offset < length; ++offset) {
      const auto byte = static_cast<unsigned char>(text[index + offset]);
      if (!is_utf8_continuation_byte(byte)) {
        return false;
      }
      code_point = (code_point << 6) | (byte & 0x3F);
    }
    // C0 80 decodes to 0 in two bytes, which one byte could hold, so it is overlong.
    const bool overlong = (length == 2 && code_point < 0x80) || (length == 3 && code_point < 0x800) ||
                          (length == 4 && code_point < 0x10000);
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    // F4 90 80 80 decodes to 0x110000, one past the last code point.
    if (overlong || surrogate || code_point > 0x10FFFF) {
      return false;
    }
    index += length;
  }
  return true;
}

bool has_control_characters(std::string_view text) {
  for (std::size_t index = 0; index < text.size(); ++index) {
    const auto byte = static_cast<unsigned char>(text[index]);
    // C0 controls below 0x20, and DEL.
    if (byte < 0x20 || byte == 0x7F) {
      return true;
    }
    // C1 controls U+0080..U+009F are encoded as C2 80..C2 9F.
    if (byte == 0xC2 && index + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[index + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        return true;
      }
    }
  }
  return false;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (const char character : text) {
    // Counts the bytes that start a sequence: "aé" has three bytes and two code points.
    if (!is_utf8_continuation_byte(static_cast<unsigned char>(character))) {
      ++count;
    }
  }
  return count;
}

std::string to_lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& character : lowered) {
    if (character >= 'A' && character <= 'Z') {
      character = static_cast<char>(character - 'A' + 'a');
    }
  }
  return lowered;
}

// a"b becomes "a""b".
std::string double_quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char character : text) {
    quoted += character;
    if (character == '"') {
      quoted += '"';
    }
  }
  return quoted + "\"";
}

} // namespace kavri::common
