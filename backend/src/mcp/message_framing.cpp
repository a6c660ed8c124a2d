#include "mcp/message_framing.h"

#include <algorithm>

namespace kavri::mcp {
namespace {

constexpr std::size_t kept_head_bytes = 4096;
constexpr std::size_t kept_tail_bytes = 512;

bool only_whitespace(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char character) {
    return character == ' ' || character == '\t' || character == '\r';
  });
}

} // namespace

void BoundedMessage::append(std::string_view bytes) {
  if (bytes.empty())
    return;
  m_size += bytes.size();
  if (!m_oversized && m_size <= m_limit) {
    m_text.append(bytes);
    return;
  }
  if (!m_oversized) {
    m_oversized = true;
    std::string whole = std::move(m_text);
    whole.append(bytes);
    m_text = whole.substr(0, kept_head_bytes);
    m_tail = whole.substr(whole.size() - std::min(whole.size(), kept_tail_bytes));
    return;
  }
  if (bytes.size() >= kept_tail_bytes) {
    m_tail.assign(bytes.substr(bytes.size() - kept_tail_bytes));
  } else {
    m_tail.append(bytes);
    if (m_tail.size() > kept_tail_bytes)
      m_tail.erase(0, m_tail.size() - kept_tail_bytes);
  }
}

Incoming BoundedMessage::take() {
  Incoming incoming;
  incoming.kind = m_oversized ? Incoming::Kind::oversized : Incoming::Kind::message;
  incoming.text = std::move(m_text);
  incoming.tail = std::move(m_tail);
  incoming.size_bytes = m_size;
  m_text.clear();
  m_tail.clear();
  m_size = 0;
  m_oversized = false;
  return incoming;
}

void LineFramer::feed(std::string_view bytes, std::deque<Incoming>& out) {
  while (!bytes.empty()) {
    std::size_t newline = bytes.find('\n');
    if (newline == std::string_view::npos) {
      m_line.append(bytes);
      return;
    }
    m_line.append(bytes.substr(0, newline));
    end_line(out);
    bytes.remove_prefix(newline + 1);
  }
}

void LineFramer::finish() {
  // A line the server did not end is half a message: it stopped while writing.
  m_line.take();
}

void LineFramer::end_line(std::deque<Incoming>& out) {
  Incoming line = m_line.take();
  if (line.kind == Incoming::Kind::message) {
    if (!line.text.empty() && line.text.back() == '\r')
      line.text.pop_back();
    if (only_whitespace(line.text))
      return;
    line.size_bytes = line.text.size();
  }
  out.push_back(std::move(line));
}

void EventStreamReader::feed(std::string_view bytes, std::deque<Incoming>& out) {
  std::size_t index = 0;
  while (index < bytes.size()) {
    char character = bytes[index];
    // Lines end with "\n", "\r" or "\r\n"; the "\n" of a "\r\n" ends nothing.
    if (character == '\n' && m_after_carriage_return) {
      m_after_carriage_return = false;
      ++index;
      continue;
    }
    m_after_carriage_return = false;
    if (character == '\n' || character == '\r') {
      m_after_carriage_return = character == '\r';
      end_line(out);
      ++index;
      continue;
    }
    m_line_empty = false;
    if (m_part == Part::field) {
      if (character == ':')
        start_value();
      else if (m_field.size() < 64)
        m_field.push_back(character);
      ++index;
      continue;
    }
    if (m_part == Part::value_start) {
      m_part = Part::value;
      if (character == ' ') {
        ++index;
        continue;
      }
    }
    std::size_t end = bytes.find_first_of("\r\n", index);
    if (end == std::string_view::npos)
      end = bytes.size();
    std::string_view run = bytes.substr(index, end - index);
    if (m_field == "data")
      m_data.append(run);
    else if (m_field == "event" && m_event_type.size() < 64)
      m_event_type.append(run.substr(0, 64 - m_event_type.size()));
    else if ((m_field == "id" || m_field == "retry") && m_value.size() < 256)
      m_value.append(run.substr(0, 256 - m_value.size()));
    index = end;
  }
}

void EventStreamReader::start_value() {
  m_part = Part::value_start;
  if (m_field == "data") {
    if (m_has_data)
      m_data.append("\n");
    m_has_data = true;
  } else if (m_field == "event") {
    m_event_type.clear();
  }
  m_value.clear();
}

void EventStreamReader::end_line(std::deque<Incoming>& out) {
  if (m_line_empty) {
    dispatch(out);
  } else if (m_part == Part::field && !m_field.empty()) {
    // A field without a colon has an empty value.
    start_value();
  }
  if (m_field == "id" && m_part != Part::field && m_value.find('\0') == std::string::npos) {
    m_last_event_id = m_value;
  } else if (m_field == "retry" && !m_value.empty() && m_value.size() < 10 &&
             m_value.find_first_not_of("0123456789") == std::string::npos) {
    m_retry_milliseconds = std::stoull(m_value);
  }
  m_part = Part::field;
  m_field.clear();
  m_line_empty = true;
}

void EventStreamReader::dispatch(std::deque<Incoming>& out) {
  bool wanted = m_has_data && (m_event_type.empty() || m_event_type == "message");
  Incoming event = m_data.take();
  m_has_data = false;
  m_event_type.clear();
  if (!wanted)
    return;
  if (event.kind == Incoming::Kind::message && only_whitespace(event.text))
    return;
  out.push_back(std::move(event));
}

} // namespace kavri::mcp
