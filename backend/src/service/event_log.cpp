#include "service/event_log.h"

namespace kavri::service {

void EventLog::append(nlohmann::json event) {
  {
    std::lock_guard lock(m_mutex);
    if (m_finished) {
      return;
    }
    m_events.push_back(std::move(event));
  }
  m_changed.notify_all();
}

void EventLog::finish_with(nlohmann::json event) {
  {
    std::lock_guard lock(m_mutex);
    if (m_finished) {
      return;
    }
    m_events.push_back(std::move(event));
    m_finished = true;
  }
  m_changed.notify_all();
}

EventLog::EventBatch EventLog::events_from(std::size_t first_index, std::chrono::milliseconds wait) const {
  std::unique_lock lock(m_mutex);
  m_changed.wait_for(lock, wait, [&] { return m_events.size() > first_index || m_finished; });
  EventBatch batch;
  if (first_index < m_events.size()) {
    batch.events.assign(m_events.begin() + static_cast<std::ptrdiff_t>(first_index), m_events.end());
  }
  batch.finished = m_finished;
  return batch;
}

bool EventLog::finished() const {
  std::lock_guard lock(m_mutex);
  return m_finished;
}

} // namespace kavri::service
