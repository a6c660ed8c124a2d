#include "http/connection_socket.h"

#include <algorithm>
#include <cstring>

namespace kavri::http {

using system_socket::Readiness;

ConnectionSocket::ConnectionSocket(SocketHandle socket, std::chrono::milliseconds write_timeout)
    : m_socket(socket), m_write_timeout(write_timeout) {
  system_socket::prepare_connection(m_socket);
}

ConnectionSocket::~ConnectionSocket() {
  system_socket::shut(m_socket, system_socket::Shut::both);
  system_socket::close(m_socket);
}

bool ConnectionSocket::wait_until_readable(Clock::time_point latest) {
  return m_buffered_begin < m_buffered_end ||
         system_socket::wait_until(m_socket, Readiness::readable, latest);
}

bool ConnectionSocket::wait_for_request(Clock::time_point latest) {
  if (!wait_until_readable(latest)) {
    return false;
  }
  // Readable also means "closed by the peer": peek so that a clean close ends quietly.
  if (m_buffered_begin < m_buffered_end) {
    return true;
  }
  return system_socket::peek(m_socket).bytes > 0;
}

bool ConnectionSocket::readable() { return wait_until_readable(m_read_deadline); }

bool ConnectionSocket::writable() {
  return system_socket::wait_until(m_socket, Readiness::writable, Clock::now() + m_write_timeout);
}

std::ptrdiff_t ConnectionSocket::read(char* target, std::size_t size) {
  // The socket is tried before it is waited on: while a body arrives the data
  // is usually there already, and every wait is a system call of its own (a
  // round trip through the emulator's server under Wine).
  while (m_buffered_begin == m_buffered_end) {
    const auto received = system_socket::receive(m_socket, m_buffer.data(), m_buffer.size());
    if (received.try_again) {
      if (!system_socket::wait_until(m_socket, Readiness::readable, m_read_deadline)) {
        return -1;
      }
      continue;
    }
    if (received.bytes <= 0) {
      return received.bytes;
    }
    m_buffered_begin = 0;
    m_buffered_end = static_cast<std::size_t>(received.bytes);
  }
  const std::size_t count = std::min(size, m_buffered_end - m_buffered_begin);
  std::memcpy(target, m_buffer.data() + m_buffered_begin, count);
  m_buffered_begin += count;
  return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t ConnectionSocket::write(const char* source, std::size_t size) {
  const auto latest = Clock::now() + m_write_timeout;
  while (system_socket::wait_until(m_socket, Readiness::writable, latest)) {
    const auto sent = system_socket::send(m_socket, source, size);
    if (sent.try_again) {
      continue;
    }
    return sent.bytes;
  }
  return -1;
}

void ConnectionSocket::finish_sending_and_drain(Clock::time_point latest) {
  system_socket::shut(m_socket, system_socket::Shut::sending);
  std::array<char, 65536> discarded{};
  while (system_socket::wait_until(m_socket, Readiness::readable, latest)) {
    const auto received = system_socket::receive(m_socket, discarded.data(), discarded.size());
    if (received.bytes == 0 || (received.bytes < 0 && !received.try_again)) {
      return;
    }
  }
}

void ConnectionSocket::remote_address(std::string& ip, int& port) const {
  system_socket::remote_address(m_socket, ip, port);
}

void ConnectionSocket::local_address(std::string& ip, int& port) const {
  system_socket::local_address(m_socket, ip, port);
}

} // namespace kavri::http
