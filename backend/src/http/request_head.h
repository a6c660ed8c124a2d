#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavri::http {

// Header names in lower case, in the order they arrived (repeats kept).
using ArrivedHeaders = std::vector<std::pair<std::string, std::string>>;

// How the body of a request arrives, read from its head.
struct BodyFraming {
  enum class Kind { none, length, chunked };
  Kind kind = Kind::none;
  std::size_t length = 0;
};

// Checks a request head before any of its body is read, throwing ApiError:
// 400 for a repeated Host (or other single-valued header), a malformed or
// repeated Content-Length, or Content-Length together with chunked framing;
// 413 for a declared length over the limit; 415 for any Content-Encoding
// (no client of the backend compresses, and an expanded body would escape the
// limit); 501 for a transfer coding other than chunked. Without Content-Length
// and Transfer-Encoding the body is empty (HTTP/1.1), whatever the method.
BodyFraming check_request_head(const ArrivedHeaders& headers, std::size_t body_limit_bytes);

std::string describe_byte_size(std::size_t bytes);
std::string body_too_large_detail(std::size_t body_limit_bytes);

// Gathers a body as it arrives, refusing to grow past the limit: the limit
// holds for the decoded body however it is framed.
class BodyCollector {
public:
  explicit BodyCollector(std::size_t limit_bytes) : m_limit_bytes(limit_bytes) {}
  // Makes room at once for a body of a declared length within the limit, so
  // a large body is never copied into a larger buffer as it grows (for a
  // moment holding it one and a half times).
  void expect(std::size_t length_bytes);
  // False once the body would pass the limit; nothing more is kept then.
  bool append(std::string_view bytes);
  bool exceeded() const { return m_exceeded; }
  std::string take() { return std::move(m_body); }

private:
  std::size_t m_limit_bytes;
  std::string m_body;
  bool m_exceeded = false;
};

} // namespace kavri::http
