#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct archive;

namespace kavri::exports {

// Bytes to the reader; false once it is gone.
using WriteText = std::function<bool(std::string_view bytes)>;

// A zip archive written to the reader entry by entry, so only the entry at
// hand is held. Throws std::runtime_error when the library fails or the
// reader goes away.
class ZipStream {
public:
  explicit ZipStream(WriteText write);
  ~ZipStream();
  ZipStream(const ZipStream&) = delete;
  ZipStream& operator=(const ZipStream&) = delete;

  void add(const std::string& name, std::string_view content, std::chrono::system_clock::time_point modified);
  // Writes the archive's directory; without it the reader has no archive.
  void finish();

private:
  // Of the library's write-callback type: its signed size is std::ptrdiff_t's
  // width on every system it builds for here.
  static std::ptrdiff_t write_callback(struct archive*, void* self, const void* bytes, std::size_t length);
  void check(int result, const char* doing);

  WriteText m_write;
  struct archive* m_archive = nullptr;
  bool m_finished = false;
};

} // namespace kavri::exports
