#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace kavri::http {

// Writes a body to a file as it arrives, refusing to grow past the limit. The
// file has no name (it is gone once closed, also when the process dies) and
// only its owner may read it: it holds whatever the body holds.
class BodyFile {
public:
  // Throws std::runtime_error when no such file can be made in `folder`.
  BodyFile(const std::filesystem::path& folder, std::size_t limit_bytes);

  // False once the body would pass the limit or could not be written.
  bool append(std::string_view bytes);
  bool exceeded() const { return m_exceeded; }
  bool failed() const { return m_failed; }
  // The file, read from its start.
  std::shared_ptr<std::FILE> take();

private:
  // A file in `folder` that no other name or process reaches, opened for
  // reading and writing; throws std::runtime_error when none can be made.
  static std::FILE* open_nameless_file(const std::filesystem::path& folder);

  std::shared_ptr<std::FILE> m_file;
  std::size_t m_limit_bytes;
  std::size_t m_written_bytes = 0;
  bool m_exceeded = false;
  bool m_failed = false;
};

} // namespace kavri::http
