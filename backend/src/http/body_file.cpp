#include "http/body_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kavri::http {

namespace {

// O_TMPFILE makes the file without a name; where the file system lacks it, a
// named file is made and its name removed at once.
int open_nameless_file(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor >= 0) {
    return descriptor;
  }
  std::string name = (folder / "kavri-body-XXXXXX").string();
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) {
    ::unlink(name.c_str());
    ::fchmod(named, 0600);
  }
  return named;
}

} // namespace

BodyFile::BodyFile(const std::filesystem::path& folder, std::size_t limit_bytes)
    : m_limit_bytes(limit_bytes) {
  const int descriptor = open_nameless_file(folder);
  if (descriptor < 0) {
    throw std::runtime_error("Cannot make a file for the request body in " + folder.string() + ": " +
                             std::strerror(errno));
  }
  std::FILE* file = ::fdopen(descriptor, "w+b");
  if (file == nullptr) {
    ::close(descriptor);
    throw std::runtime_error("Cannot open the file for the request body: " +
                             std::string(std::strerror(errno)));
  }
  m_file.reset(file, &std::fclose);
}

bool BodyFile::append(std::string_view bytes) {
  if (m_exceeded || m_failed) {
    return false;
  }
  if (bytes.size() > m_limit_bytes - m_written_bytes) {
    m_exceeded = true;
    return false;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size()) {
    m_failed = true;
    return false;
  }
  m_written_bytes += bytes.size();
  return true;
}

std::shared_ptr<std::FILE> BodyFile::take() {
  if (std::fflush(m_file.get()) != 0 || std::fseek(m_file.get(), 0, SEEK_SET) != 0) {
    throw std::runtime_error("Cannot read back the request body: " + std::string(std::strerror(errno)));
  }
  return std::move(m_file);
}

} // namespace kavri::http
