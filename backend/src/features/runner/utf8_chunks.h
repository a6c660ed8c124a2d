#pragma once

#include <string>
#include <string_view>

namespace kavri::runner {

// Programs write bytes, and a read may end in the middle of a character. The
// events must carry valid UTF-8, so whole characters go out and the cut-off
// tail waits for the next read.
class Utf8ChunkAssembler {
public:
  // Returns the text that is complete so far, invalid bytes replaced by U+FFFD.
  std::string take_complete(std::string_view new_bytes);
  // Returns whatever is left at the end of the stream.
  std::string take_rest();

private:
  std::string m_pending;
};

std::string replace_invalid_utf8(std::string_view bytes);

} // namespace kavri::runner
