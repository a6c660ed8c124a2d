#include "features/runs/live_run.h"

namespace kavri::runs {

void LiveRun::append(RunEvent event) {
  {
    std::lock_guard lock(m_mutex);
    if (m_finished) {
      return;
    }
    m_finished = is_terminal(event);
    m_events.push_back(std::move(event));
  }
  m_changed.notify_all();
}

LiveRun::EventBatch LiveRun::events_from(std::size_t index, std::chrono::milliseconds wait) const {
  std::unique_lock lock(m_mutex);
  m_changed.wait_for(lock, wait, [&] { return m_events.size() > index || m_finished; });
  EventBatch batch;
  if (index < m_events.size()) {
    batch.events.assign(m_events.begin() + static_cast<std::ptrdiff_t>(index), m_events.end());
  }
  batch.finished = m_finished;
  return batch;
}

std::vector<RunEvent> LiveRun::all_events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

bool LiveRun::finished() const {
  std::lock_guard lock(m_mutex);
  return m_finished;
}

bool LiveRun::request_cancel(RunEvent stopping_event) {
  {
    std::lock_guard lock(m_mutex);
    if (m_finished || m_cancel_requested) {
      return false;
    }
    m_cancel_requested = true;
    // Before the cancel itself, so the worker cannot end the run first.
    m_events.push_back(std::move(stopping_event));
  }
  m_changed.notify_all();
  m_cancel_signal.cancel();
  m_stop.request_stop();
  return true;
}

bool LiveRun::cancel_requested() const {
  std::lock_guard lock(m_mutex);
  return m_cancel_requested;
}

} // namespace kavri::runs
