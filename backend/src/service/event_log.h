#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace kavri::service {

// The events of one background job (a model pull, a code run) in the order it
// reported them, ending with exactly one final event. Any number of readers
// take the events they have not seen yet and wait for more.
class EventLog {
public:
  // Ignored once the log has its final event.
  void append(nlohmann::json event);
  // Appends the final event once; later calls are ignored.
  void finish_with(nlohmann::json event);

  struct EventBatch {
    std::vector<nlohmann::json> events;
    // True when the batch ends with the final event.
    bool finished = false;
  };
  // The events from `first_index` on. When there are none yet, waits up to
  // `wait` for more, so a reader can send a keep-alive when the batch comes back empty.
  EventBatch events_from(std::size_t first_index, std::chrono::milliseconds wait) const;
  bool finished() const;
  // Roughly what the events hold, as their text: the measure by which
  // finished jobs are let go of.
  std::size_t kept_bytes() const;

private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<nlohmann::json> m_events;
  bool m_finished = false;
  std::size_t m_kept_bytes = 0;
};

} // namespace kavri::service
