#include "mcp/message_framing.h"
#include "mcp/transport.h"
#include "mcp/wording.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace kavri::mcp {
namespace {

using common::PipeHandle;
using common::PipeReader;

constexpr std::size_t kept_server_error_bytes = 8 * 1024;

class StdioTransport : public Transport {
public:
  StdioTransport(PipeHandle to_server, PipeHandle from_server, PipeHandle server_errors)
      : m_to_server(common::duplicate_pipe(to_server)),
        m_from_server(common::duplicate_pipe(from_server)),
        m_server_errors(common::duplicate_pipe(server_errors)),
        m_framer(8 * 1024 * 1024) {
    if (m_server_errors != common::no_pipe)
      m_error_drain = std::thread([this] { drain_server_errors(); });
  }

  ~StdioTransport() override {
    close();
    if (m_error_drain.joinable())
      m_error_drain.join();
    // The reader waits no more once closed; its reads in flight end before the pipes do.
    m_reader.reset();
    common::close_pipe(m_to_server);
    common::close_pipe(m_from_server);
    common::close_pipe(m_server_errors);
  }

  void set_max_message_bytes(std::uint64_t limit) override { m_framer.set_limit(limit); }

  McpResult<bool> send(const std::string& message, std::chrono::milliseconds timeout) override {
    std::lock_guard lock(m_write_mutex);
    if (m_closed || m_write_broken)
      return McpError{wording::server_stopped};
    std::string line = message + "\n";
    std::size_t written = 0;
    auto outcome =
        common::write_to_pipe(m_to_server, line, common::PipeClock::now() + timeout, &m_wake_up, written);
    switch (outcome) {
    case common::WriteOutcome::Written:
      return true;
    case common::WriteOutcome::Broken:
      m_write_broken = true;
      return McpError{wording::server_stopped};
    case common::WriteOutcome::Woken:
    case common::WriteOutcome::TimedOut:
      break;
    }
    // Half a message was written: the stream can no longer be framed.
    if (written != 0)
      m_write_broken = true;
    if (outcome == common::WriteOutcome::Woken)
      return McpError{wording::connection_closed};
    return McpError{wording::did_not_read(timeout)};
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
      if (m_from_server == common::no_pipe) {
        end(wording::connection_closed);
        continue;
      }
      if (!m_reader)
        m_reader = std::make_unique<PipeReader>(std::vector<PipeHandle>{m_from_server}, &m_wake_up);
      auto result = m_reader->next(std::nullopt);
      if (result.kind == PipeReader::Result::Kind::Data) {
        m_framer.feed(result.data, m_ready);
      } else if (result.kind == PipeReader::Result::Kind::Ended) {
        m_framer.finish();
        end(wording::server_stopped);
      } else {
        end(wording::connection_closed);
      }
    }
  }

  void close() override {
    if (m_closed.exchange(true))
      return;
    m_wake_up.raise();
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
    PipeReader reader({m_server_errors}, &m_wake_up);
    while (true) {
      auto result = reader.next(std::nullopt);
      if (result.kind != PipeReader::Result::Kind::Data)
        return;
      std::lock_guard lock(m_errors_mutex);
      m_recent_errors.append(result.data);
      if (m_recent_errors.size() > kept_server_error_bytes)
        m_recent_errors.erase(0, m_recent_errors.size() - kept_server_error_bytes);
    }
  }

  PipeHandle m_to_server;
  PipeHandle m_from_server;
  PipeHandle m_server_errors;
  common::WakeUp m_wake_up;
  std::atomic<bool> m_closed{false};

  std::mutex m_write_mutex;
  bool m_write_broken = false;

  // Only the reader thread touches these.
  std::unique_ptr<PipeReader> m_reader;
  LineFramer m_framer;
  std::deque<Incoming> m_ready;
  bool m_ended = false;
  std::string m_end_reason;

  mutable std::mutex m_errors_mutex;
  std::string m_recent_errors;
  std::thread m_error_drain;
};

} // namespace

std::unique_ptr<Transport> stdio_transport(PipeHandle to_server, PipeHandle from_server,
                                           PipeHandle server_errors) {
  return std::make_unique<StdioTransport>(to_server, from_server, server_errors);
}

} // namespace kavri::mcp
