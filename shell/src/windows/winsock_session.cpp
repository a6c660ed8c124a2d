#include "windows/winsock_session.h"

#include "windows/windows_error.h"

#include <winsock2.h>

namespace kavri {

Outcome ensure_winsock_session() {
  static const int started = [] {
    WSADATA details{};
    return ::WSAStartup(MAKEWORD(2, 2), &details);
  }();
  if (started != 0)
    return windows_failure(static_cast<std::uint32_t>(started));
  return Success{};
}

} // namespace kavri
