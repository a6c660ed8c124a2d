#include "service/event_log.h"

namespace kavri::service {
namespace {

// Counted without serialising: an event is counted once, when it arrives.
std::size_t text_size(const nlohmann::json& value) {
  // Punctuation and small values cost about this much as text.
  constexpr std::size_t small_value = 8;
  if (value.is_string()) {
    return value.get_ref<const std::string&>().size() + small_value;
  }
  std::size_t size = small_value;
  if (value.is_object()) {
    for (auto member = value.begin(); member != value.end(); ++member) {
      size += member.key().size() + text_size(*member);
    }
  } else if (value.is_array()) {
    for (const auto& member : value) {
      size += text_size(member);
    }
  }
  return size;
}

} // namespace

void EventLog::append(nlohmann::json event) {
  const std::size_t size = text_size(event);
  {
    std::lock_guard lock(m_mutex);
    if (m_finished) {
      return;
    }
    m_kept_bytes += size;
    m_events.push_back(std::move(event));
  }
  m_changed.notify_all();
}

void EventLog::finish_with(nlohmann::json event) {
  const std::size_t size = text_size(event);
  {
    std::lock_guard lock(m_mutex);
    if (m_finished) {
      return;
    }
    m_kept_bytes += size;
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

std::size_t EventLog::kept_bytes() const {
  std::lock_guard lock(m_mutex);
  return m_kept_bytes;
}

} // namespace kavri::service
