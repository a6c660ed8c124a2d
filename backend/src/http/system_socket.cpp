#include "http/system_socket.h"

#include <algorithm>

namespace kavri::http::system_socket {

int poll_timeout_milliseconds(Clock::time_point latest) {
  const auto now = Clock::now();
  if (latest <= now) {
    return 0;
  }
  if (latest == Clock::time_point::max()) {
    return -1;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(latest - now).count();
  return static_cast<int>(std::min<long long>(left, 24 * 60 * 60 * 1000));
}

} // namespace kavri::http::system_socket
