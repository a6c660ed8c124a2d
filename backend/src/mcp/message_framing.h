#pragma once

#include "mcp/transport.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace kavri::mcp {

// Collects one message's bytes up to a limit. Past the limit it keeps only the
// first and last bytes (where the id is) and counts the rest, so a huge
// message costs no more memory than the limit.
class BoundedMessage {
public:
  explicit BoundedMessage(std::uint64_t limit) : m_limit(limit) {}
  void set_limit(std::uint64_t limit) { m_limit = limit; }
  void append(std::string_view bytes);
  bool empty() const { return m_size == 0; }
  // The whole message, or word of one that was too big; starts the next.
  Incoming take();

private:
  std::uint64_t m_limit;
  std::uint64_t m_size = 0;
  std::string m_text;
  bool m_oversized = false;
  std::string m_tail;
};

// The stdio framing: one message per line, lines ended by "\n".
class LineFramer {
public:
  explicit LineFramer(std::uint64_t limit) : m_line(limit) {}
  void set_limit(std::uint64_t limit) { m_line.set_limit(limit); }
  void feed(std::string_view bytes, std::deque<Incoming>& out);
  // The stream ended: a last line without its newline is dropped.
  void finish();

private:
  void end_line(std::deque<Incoming>& out);
  BoundedMessage m_line;
};

// A server-sent event stream: each event's data is one message. Events of
// another type than "message" and comment lines are skipped. Data is passed
// into the bounded message as it comes, so no line is ever held whole.
class EventStreamReader {
public:
  explicit EventStreamReader(std::uint64_t limit) : m_data(limit) {}
  void feed(std::string_view bytes, std::deque<Incoming>& out);
  // Where a broken-off stream resumes (the last "id:"), and how long the
  // server asked to wait before that ("retry:"), if it did.
  const std::string& last_event_id() const { return m_last_event_id; }
  std::optional<std::uint64_t> retry_milliseconds() const { return m_retry_milliseconds; }

private:
  enum class Part { field, value_start, value };
  void end_line(std::deque<Incoming>& out);
  void start_value();
  void dispatch(std::deque<Incoming>& out);
  BoundedMessage m_data;
  Part m_part = Part::field;
  std::string m_field;
  std::string m_event_type;
  std::string m_value; // of the id and retry fields, which are short
  std::string m_last_event_id;
  std::optional<std::uint64_t> m_retry_milliseconds;
  bool m_line_empty = true;
  bool m_has_data = false;
  bool m_after_carriage_return = false;
};

} // namespace kavri::mcp
