#include "features/runner/output_coalescer.h"

namespace kavri::runner {

void OutputCoalescer::add(OutputStream stream, std::string_view text, Clock::time_point now) {
  if (text.empty()) {
    return;
  }
  if (!m_waiting.empty() && stream != m_stream) {
    send();
  }
  if (m_waiting.empty()) {
    m_stream = stream;
    m_waiting_since = now;
  }
  m_waiting.append(text);
  if (m_waiting.size() >= chunk_bytes) {
    send();
  }
}

std::optional<OutputCoalescer::Clock::time_point> OutputCoalescer::due_at() const {
  if (m_waiting.empty()) {
    return std::nullopt;
  }
  return m_waiting_since + longest_wait;
}

void OutputCoalescer::send_if_due(Clock::time_point now) {
  if (auto due = due_at(); due && *due <= now) {
    send();
  }
}

void OutputCoalescer::send() {
  m_run.add_output(m_stream, std::move(m_waiting));
  m_waiting.clear();
}

} // namespace kavri::runner
