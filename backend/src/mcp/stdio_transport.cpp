#include "mcp/message_framing.h"
#include "mcp/transport.h"
#include "mcp/wording.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <thread>

namespace kavri::mcp {
namespace {

constexpr std::size_t kept_server_error_bytes = 8 * 1024;
constexpr std::size_t read_chunk_bytes = 64 * 1024;

// A server that closes its input early must not end the whole backend with
// SIGPIPE on our next write.
void ignore_broken_pipes_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

int own_copy(int fd) {
  if (fd < 0)
    return -1;
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy >= 0)
    ::fcntl(copy, F_SETFL, ::fcntl(copy, F_GETFL) | O_NONBLOCK);
  return copy;
}

void close_quietly(int& fd) {
  if (fd >= 0)
    ::close(fd);
  fd = -1;
}

enum class Readiness { ready, woken, timed_out };

// Waits for fd (or the wake pipe, which close() writes to).
Readiness wait_for(int fd, short events, int wake_fd, int timeout_ms) {
  std::array<pollfd, 2> watched{pollfd{fd, events, 0}, pollfd{wake_fd, POLLIN, 0}};
  while (true) {
    int count = ::poll(watched.data(), watched.size(), timeout_ms);
    if (count < 0 && errno == EINTR)
      continue;
    if (count == 0)
      return Readiness::timed_out;
    if (count < 0 || watched[1].revents != 0)
      return Readiness::woken;
    return Readiness::ready;
  }
}

class StdioTransport : public Transport {
public:
  StdioTransport(int to_server_fd, int from_server_fd, int server_errors_fd)
      : m_to_server(own_copy(to_server_fd)),
        m_from_server(own_copy(from_server_fd)),
        m_server_errors(own_copy(server_errors_fd)),
        m_framer(8 * 1024 * 1024) {
    ignore_broken_pipes_once();
    std::array<int, 2> ends{-1, -1};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) == 0) {
      m_wake_read = ends[0];
      m_wake_write = ends[1];
    }
    if (m_server_errors >= 0)
      m_error_drain = std::thread([this] { drain_server_errors(); });
  }

  ~StdioTransport() override {
    close();
    if (m_error_drain.joinable())
      m_error_drain.join();
    close_quietly(m_to_server);
    close_quietly(m_from_server);
    close_quietly(m_server_errors);
    close_quietly(m_wake_read);
    close_quietly(m_wake_write);
  }

  void set_max_message_bytes(std::uint64_t limit) override { m_framer.set_limit(limit); }

  McpResult<bool> send(const std::string& message, std::chrono::milliseconds timeout) override {
    std::lock_guard lock(m_write_mutex);
    if (m_closed || m_write_broken)
      return McpError{wording::server_stopped};
    std::string line = message + "\n";
    std::string_view rest(line);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!rest.empty()) {
      ssize_t written = ::write(m_to_server, rest.data(), rest.size());
      if (written > 0) {
        rest.remove_prefix(static_cast<std::size_t>(written));
        continue;
      }
      if (written < 0 && errno == EINTR)
        continue;
      if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        m_write_broken = true;
        return McpError{wording::server_stopped};
      }
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      Readiness readiness = left.count() > 0
                                ? wait_for(m_to_server, POLLOUT, m_wake_read, static_cast<int>(left.count()))
                                : Readiness::timed_out;
      if (readiness == Readiness::ready)
        continue;
      // Half a message was written: the stream can no longer be framed.
      if (rest.size() != line.size())
        m_write_broken = true;
      if (readiness == Readiness::woken)
        return McpError{wording::connection_closed};
      return McpError{wording::did_not_read(timeout)};
    }
    return true;
  }

  Incoming receive() override {
    while (true) {
      if (!m_ready.empty()) {
        Incoming next = std::move(m_ready.front());
        m_ready.pop_front();
        return next;
      }
      if (m_ended)
        return closed(m_end_reason);
      if (m_from_server < 0 || wait_for(m_from_server, POLLIN, m_wake_read, -1) == Readiness::woken) {
        end(wording::connection_closed);
        continue;
      }
      ssize_t count = ::read(m_from_server, m_chunk.data(), m_chunk.size());
      if (count > 0) {
        m_framer.feed(std::string_view(m_chunk.data(), static_cast<std::size_t>(count)), m_ready);
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        m_framer.finish();
        end(wording::server_stopped);
      }
    }
  }

  void close() override {
    if (m_closed.exchange(true))
      return;
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(m_wake_write, &byte, 1);
  }

  std::string recent_server_errors() const override {
    std::lock_guard lock(m_errors_mutex);
    return m_recent_errors;
  }

private:
  static Incoming closed(const std::string& reason) {
    Incoming incoming;
    incoming.kind = Incoming::Kind::closed;
    incoming.reason = reason;
    return incoming;
  }

  void end(std::string reason) {
    m_ended = true;
    m_end_reason = std::move(reason);
  }

  void drain_server_errors() {
    std::array<char, 4096> buffer{};
    while (wait_for(m_server_errors, POLLIN, m_wake_read, -1) == Readiness::ready) {
      ssize_t count = ::read(m_server_errors, buffer.data(), buffer.size());
      if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        continue;
      if (count <= 0)
        return;
      std::lock_guard lock(m_errors_mutex);
      m_recent_errors.append(buffer.data(), static_cast<std::size_t>(count));
      if (m_recent_errors.size() > kept_server_error_bytes)
        m_recent_errors.erase(0, m_recent_errors.size() - kept_server_error_bytes);
    }
  }

  int m_to_server;
  int m_from_server;
  int m_server_errors;
  int m_wake_read = -1;
  int m_wake_write = -1;
  std::atomic<bool> m_closed{false};

  std::mutex m_write_mutex;
  bool m_write_broken = false;

  // Only the reader thread touches these.
  LineFramer m_framer;
  std::deque<Incoming> m_ready;
  std::array<char, read_chunk_bytes> m_chunk{};
  bool m_ended = false;
  std::string m_end_reason;

  mutable std::mutex m_errors_mutex;
  std::string m_recent_errors;
  std::thread m_error_drain;
};

} // namespace

std::unique_ptr<Transport> stdio_transport(int to_server_fd, int from_server_fd, int server_errors_fd) {
  return std::make_unique<StdioTransport>(to_server_fd, from_server_fd, server_errors_fd);
}

} // namespace kavri::mcp
