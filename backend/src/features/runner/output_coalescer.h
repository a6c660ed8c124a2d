#pragma once

#include "features/runner/code_run.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kavri::runner {

// A program that writes a byte at a time would otherwise leave an event, with
// all its bookkeeping, per byte it wrote. Output waits here until it fills a
// chunk or has waited a few milliseconds, and only then becomes an event. A
// change of stream sends what waits first, so the two streams stay in order.
class OutputCoalescer {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t chunk_bytes = 16 * 1024;
  static constexpr std::chrono::milliseconds longest_wait{5};

  explicit OutputCoalescer(CodeRun& run) : m_run(run) {}

  // Whole characters only: a chunk may be sent at any point of what waits.
  void add(OutputStream stream, std::string_view text, Clock::time_point now);
  // When what waits must be sent; nothing when nothing waits.
  std::optional<Clock::time_point> due_at() const;
  void send_if_due(Clock::time_point now);
  void send();

private:
  CodeRun& m_run;
  OutputStream m_stream = OutputStream::Stdout;
  std::string m_waiting;
  Clock::time_point m_waiting_since;
};

} // namespace kavri::runner
