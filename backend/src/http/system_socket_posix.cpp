#include "http/system_socket.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavri::http::system_socket {

namespace {

int descriptor_of(SocketHandle socket) { return static_cast<int>(socket); }

Transfer transfer_of(ssize_t result) {
  if (result < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
    return {-1, true};
  }
  return {result, false};
}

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

void start_up() {}

void prepare_connection(SocketHandle socket) {
  // Headers, body and each event go out as separate small writes; with
  // Nagle's algorithm each would wait for the peer's delayed ACK (~40 ms).
  // Receives and sends pass MSG_DONTWAIT instead of making the socket non-blocking.
  const int on = 1;
  ::setsockopt(descriptor_of(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void prepare_listener(SocketHandle socket) {
  // A restarted backend must bind its port while the last one's connections
  // linger in TIME_WAIT.
  const int on = 1;
  ::setsockopt(descriptor_of(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

bool listen(SocketHandle socket, int backlog) { return ::listen(descriptor_of(socket), backlog) == 0; }

bool wait_until(SocketHandle socket, Readiness readiness, Clock::time_point latest) {
  const short events = readiness == Readiness::readable ? POLLIN : POLLOUT;
  while (true) {
    pollfd entry{descriptor_of(socket), events, 0};
    const int result = ::poll(&entry, 1, poll_timeout_milliseconds(latest));
    if (result > 0) {
      return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
    }
    if (result == 0 || errno != EINTR) {
      return false;
    }
  }
}

Transfer receive(SocketHandle socket, char* target, std::size_t size) {
  return transfer_of(::recv(descriptor_of(socket), target, size, MSG_DONTWAIT));
}

Transfer peek(SocketHandle socket) {
  char byte = 0;
  return transfer_of(::recv(descriptor_of(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT));
}

Transfer send(SocketHandle socket, const char* source, std::size_t size) {
  return transfer_of(::send(descriptor_of(socket), source, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}

void shut(SocketHandle socket, Shut what) {
  ::shutdown(descriptor_of(socket), what == Shut::sending ? SHUT_WR : SHUT_RDWR);
}

void close(SocketHandle socket) { ::close(descriptor_of(socket)); }

void remote_address(SocketHandle socket, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(descriptor_of(socket), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    describe_address(address, ip, port);
  }
}

void local_address(SocketHandle socket, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(descriptor_of(socket), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    describe_address(address, ip, port);
  }
}

} // namespace kavri::http::system_socket
