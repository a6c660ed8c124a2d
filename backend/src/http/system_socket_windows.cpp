#include "http/system_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>

namespace kavri::http::system_socket {

namespace {

SOCKET handle_of(SocketHandle socket) { return static_cast<SOCKET>(socket); }

Transfer transfer_of(int result) {
  if (result == SOCKET_ERROR) {
    const int error = ::WSAGetLastError();
    return {-1, error == WSAEWOULDBLOCK || error == WSAEINTR};
  }
  return {result, false};
}

// Winsock takes an int count; larger buffers are moved in more than one call.
int clamped(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, 1 << 30)); }

void describe_address(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text);
    port = ntohs(ipv4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof text);
    port = ntohs(ipv6.sin6_port);
  }
  ip = text;
}

} // namespace

void start_up() {
  // Never cleaned up: sockets may be in use until the process ends.
  static std::once_flag started;
  std::call_once(started, [] {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
}

void prepare_connection(SocketHandle socket) {
  // Headers, body and each event go out as separate small writes; with
  // Nagle's algorithm each would wait for the peer's delayed ACK.
  const BOOL on = TRUE;
  ::setsockopt(handle_of(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  // Winsock has no per-call "don't wait" flag: the socket itself never blocks.
  u_long non_blocking = 1;
  ::ioctlsocket(handle_of(socket), FIONBIO, &non_blocking);
}

void prepare_listener(SocketHandle socket) {
  // On Windows SO_REUSEADDR would let another program bind the same port and
  // take connections meant for this one; a listener may bind a port whose
  // old connections linger in TIME_WAIT without it.
  const BOOL on = TRUE;
  ::setsockopt(handle_of(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
               sizeof on);
}

bool listen(SocketHandle socket, int backlog) { return ::listen(handle_of(socket), backlog) == 0; }

bool wait_until(SocketHandle socket, Readiness readiness, Clock::time_point latest) {
  const SHORT events = readiness == Readiness::readable ? POLLRDNORM : POLLWRNORM;
  while (true) {
    WSAPOLLFD entry{handle_of(socket), events, 0};
    const int result = ::WSAPoll(&entry, 1, poll_timeout_milliseconds(latest));
    if (result > 0) {
      return (entry.revents & (events | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    if (result == 0 || ::WSAGetLastError() != WSAEINTR) {
      return false;
    }
  }
}

Transfer receive(SocketHandle socket, char* target, std::size_t size) {
  return transfer_of(::recv(handle_of(socket), target, clamped(size), 0));
}

Transfer peek(SocketHandle socket) {
  char byte = 0;
  return transfer_of(::recv(handle_of(socket), &byte, 1, MSG_PEEK));
}

Transfer send(SocketHandle socket, const char* source, std::size_t size) {
  return transfer_of(::send(handle_of(socket), source, clamped(size), 0));
}

void shut(SocketHandle socket, Shut what) {
  ::shutdown(handle_of(socket), what == Shut::sending ? SD_SEND : SD_BOTH);
}

void close(SocketHandle socket) { ::closesocket(handle_of(socket)); }

void remote_address(SocketHandle socket, std::string& ip, int& port) {
  sockaddr_storage address{};
  int length = sizeof address;
  if (::getpeername(handle_of(socket), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    describe_address(address, ip, port);
  }
}

void local_address(SocketHandle socket, std::string& ip, int& port) {
  sockaddr_storage address{};
  int length = sizeof address;
  if (::getsockname(handle_of(socket), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    describe_address(address, ip, port);
  }
}

} // namespace kavri::http::system_socket
