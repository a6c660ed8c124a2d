#include "http/body_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kavri::http {

BodyFile::BodyFile(const std::filesystem::path& folder, std::size_t limit_bytes)
    : m_file(open_nameless_file(folder), &std::fclose), m_limit_bytes(limit_bytes) {}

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
