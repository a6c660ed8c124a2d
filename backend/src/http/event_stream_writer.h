#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kavri::http {

// Writes server-sent events to one reader. Every write reports whether the
// reader is still there; once a write fails the writer stays disconnected, so
// a producer loop can simply stop when a call returns false.
class EventStreamWriter {
public:
  using WriteBytes = std::function<bool(std::string_view bytes)>;

  EventStreamWriter(WriteBytes write_bytes, std::chrono::milliseconds keep_alive_interval);

  // One event: a "data:" line with the compact JSON and a blank line.
  bool send(const nlohmann::json& event);
  // A comment line; readers ignore it, and it reveals a reader that went away.
  bool send_keep_alive();

  bool connected() const { return m_connected; }
  // How long a producer may wait for news before it should send a keep-alive.
  std::chrono::milliseconds keep_alive_interval() const { return m_keep_alive_interval; }

private:
  bool write(std::string_view bytes);

  WriteBytes m_write_bytes;
  std::chrono::milliseconds m_keep_alive_interval{15000};
  bool m_connected = true;
};

} // namespace kavri::http
