#include "support/free_port.h"

#include "support/windows_sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

namespace kavri::test_support {

std::uint16_t find_free_port() {
  start_windows_sockets();
  const SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (handle == INVALID_SOCKET) {
    throw std::runtime_error("socket() failed");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int length = sizeof address;
  if (::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == SOCKET_ERROR ||
      ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == SOCKET_ERROR) {
    ::closesocket(handle);
    throw std::runtime_error("reserving a port failed");
  }
  ::closesocket(handle);
  return ntohs(address.sin_port);
}

} // namespace kavri::test_support
