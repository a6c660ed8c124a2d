#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavri::test_support {

// A plain TCP connection to a loopback port, for what an HTTP client library
// will not send: malformed or unusual heads, trickled bytes, idle sockets.
class RawConnection {
public:
  // Throws when the connection cannot be made.
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False once the peer has gone.
  bool send(std::string_view bytes);
  // One answer: the head and a Content-Length body (or what came before the
  // peer closed or the limit passed).
  std::string receive_answer(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // True when the peer closes the connection within the limit (bytes it sends
  // meanwhile are dropped).
  bool closed_by_peer(std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
  // Bytes received before `latest`; "" at end of stream or when time is up.
  std::string receive_some(std::chrono::steady_clock::time_point latest, bool& closed);

  // A descriptor on POSIX, a SOCKET on Windows.
  std::uintptr_t m_socket = 0;
  std::string m_pending;
};

// The status code of an HTTP answer ("HTTP/1.1 200 OK..." → 200), 0 when none.
int answer_status(std::string_view answer);

} // namespace kavri::test_support
