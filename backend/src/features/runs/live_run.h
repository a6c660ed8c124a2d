#pragma once

#include "features/runs/run_event.h"
#include "features/runs/tool_approvals.h"
#include "ollama/cancel_signal.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace kavri::runs {

struct RunIdentity {
  std::string run_id;
  std::string user_id;
  std::string thread_id;
  std::string mode;
};

// A run that a worker is still working on: its events so far, which any
// number of stream readers follow, and the signal that cancels it.
class LiveRun {
public:
  explicit LiveRun(RunIdentity identity) : m_identity(std::move(identity)) {}

  const RunIdentity& identity() const { return m_identity; }

  // A terminal event finishes the run; nothing is appended after it.
  void append(RunEvent event);

  struct EventBatch {
    std::vector<RunEvent> events;
    // True when the batch ends with the terminal event.
    bool finished = false;
  };
  // The events from `index` on. When there are none yet, waits up to `wait`
  // for more, so a reader can send a keep-alive when the batch comes back empty.
  EventBatch events_from(std::size_t index, std::chrono::milliseconds wait) const;
  std::vector<RunEvent> all_events() const;
  bool finished() const;

  // Appends the event that says the run is stopping, then cancels. False (and
  // nothing appended) when the run already finished or a cancel was asked for.
  bool request_cancel(RunEvent stopping_event);
  bool cancel_requested() const;
  ollama::CancelSignal& cancel_signal() { return m_cancel_signal; }
  // Requested together with the cancel signal, for waits and tool calls.
  std::stop_token stop_token() const { return m_stop.get_token(); }
  ToolApprovals& approvals() { return m_approvals; }

private:
  RunIdentity m_identity;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<RunEvent> m_events;
  bool m_finished = false;
  bool m_cancel_requested = false;
  ollama::CancelSignal m_cancel_signal;
  std::stop_source m_stop;
  ToolApprovals m_approvals;
};

} // namespace kavri::runs
