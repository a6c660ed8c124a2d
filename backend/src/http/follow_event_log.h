#pragma once

#include "http/event_stream_writer.h"

#include <cstddef>

namespace kavri::http {

// Replays what a log of events holds, then follows it to its final event,
// sending keep-alives while it is quiet, until the reader goes away. Any log
// whose events_from(index, wait) answers {events, finished} will do.
template <typename Log>
void follow_event_log(const Log& log, EventStreamWriter& writer) {
  std::size_t next_index = 0;
  while (writer.connected()) {
    auto batch = log.events_from(next_index, writer.keep_alive_interval());
    for (const auto& event : batch.events) {
      if (!writer.send(event)) {
        return;
      }
    }
    next_index += batch.events.size();
    if (batch.finished) {
      return;
    }
    if (batch.events.empty() && !writer.send_keep_alive()) {
      return;
    }
  }
}

} // namespace kavri::http
