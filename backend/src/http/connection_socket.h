#pragma once

#include "http/system_socket.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

namespace kavri::http {

// One accepted connection, read with a deadline for the whole request rather
// than per read: a peer that trickles a byte now and then cannot hold its
// thread for longer than the deadline. Reads are buffered because the request
// parser reads the head a byte at a time. Closes the socket when destroyed.
class ConnectionSocket {
public:
  using Clock = std::chrono::steady_clock;

  ConnectionSocket(SocketHandle socket, std::chrono::milliseconds write_timeout);
  ~ConnectionSocket();
  ConnectionSocket(const ConnectionSocket&) = delete;
  ConnectionSocket& operator=(const ConnectionSocket&) = delete;

  // Waits until the next request's first byte arrives, at most until `latest`;
  // false when the peer closed or stayed silent.
  bool wait_for_request(Clock::time_point latest);
  // Reads of the current request fail from `deadline` on.
  void set_read_deadline(Clock::time_point deadline) { m_read_deadline = deadline; }

  bool readable();
  bool writable();
  // -1 on error, at the deadline or when the peer closed before sending anything.
  std::ptrdiff_t read(char* target, std::size_t size);
  std::ptrdiff_t write(const char* source, std::size_t size);

  // After an answer that left part of the request unread: stops sending, then
  // reads and drops what the peer still sends until it closes or `latest`, so
  // that closing does not reset the connection before the peer read the answer.
  void finish_sending_and_drain(Clock::time_point latest);

  SocketHandle descriptor() const { return m_socket; }
  void remote_address(std::string& ip, int& port) const;
  void local_address(std::string& ip, int& port) const;

private:
  bool wait_until_readable(Clock::time_point latest);

  SocketHandle m_socket;
  std::chrono::milliseconds m_write_timeout;
  Clock::time_point m_read_deadline = Clock::time_point::max();
  // The library asks for 4 KiB at a time; one receive fills many of its reads.
  std::array<char, 65536> m_buffer{};
  std::size_t m_buffered_begin = 0;
  std::size_t m_buffered_end = 0;
};

} // namespace kavri::http
