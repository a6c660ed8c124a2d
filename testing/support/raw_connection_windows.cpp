#include "support/raw_connection.h"

#include "support/windows_sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <stdexcept>

namespace kavri::test_support {

namespace {

using Clock = std::chrono::steady_clock;

SOCKET handle_of(std::uintptr_t socket) { return static_cast<SOCKET>(socket); }

} // namespace

RawConnection::RawConnection(std::uint16_t port) {
  start_windows_sockets();
  const SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (handle == INVALID_SOCKET ||
      ::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
    if (handle != INVALID_SOCKET) {
      ::closesocket(handle);
    }
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
  m_socket = static_cast<std::uintptr_t>(handle);
}

RawConnection::~RawConnection() { ::closesocket(handle_of(m_socket)); }

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
    const int sent = ::send(handle_of(m_socket), bytes.data(), chunk, 0);
    if (sent == SOCKET_ERROR && ::WSAGetLastError() == WSAEINTR) {
      continue;
    }
    if (sent <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string RawConnection::receive_some(Clock::time_point latest, bool& closed) {
  const auto left = std::max<long long>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(latest - Clock::now()).count());
  WSAPOLLFD entry{handle_of(m_socket), POLLRDNORM, 0};
  if (::WSAPoll(&entry, 1, static_cast<int>(left)) <= 0) {
    return {};
  }
  char buffer[65536];
  const int received = ::recv(handle_of(m_socket), buffer, sizeof buffer, 0);
  if (received <= 0) {
    closed = received == 0 || ::WSAGetLastError() != WSAEINTR;
    return {};
  }
  return std::string(buffer, static_cast<std::size_t>(received));
}

} // namespace kavri::test_support
