#include "support/windows_sockets.h"

#include <winsock2.h>

#include <mutex>

namespace kavri::test_support {

void start_windows_sockets() {
  // Never cleaned up: the test program's sockets live until it ends.
  static std::once_flag started;
  std::call_once(started, [] {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
}

} // namespace kavri::test_support
