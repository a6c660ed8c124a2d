#include "support/raw_connection.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavri::test_support {

namespace {

using Clock = std::chrono::steady_clock;

int descriptor_of(std::uintptr_t socket) { return static_cast<int>(socket); }

} // namespace

RawConnection::RawConnection(std::uint16_t port) {
  const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (descriptor < 0 || ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
  m_socket = static_cast<std::uintptr_t>(descriptor);
}

RawConnection::~RawConnection() { ::close(descriptor_of(m_socket)); }

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(descriptor_of(m_socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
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
  pollfd entry{descriptor_of(m_socket), POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(left)) <= 0) {
    return {};
  }
  char buffer[65536];
  const ssize_t received = ::recv(descriptor_of(m_socket), buffer, sizeof buffer, 0);
  if (received <= 0) {
    closed = received == 0 || errno != EINTR;
    return {};
  }
  return std::string(buffer, static_cast<std::size_t>(received));
}

} // namespace kavri::test_support
