#pragma once

#include <chrono>
#include <functional>

namespace kavri {

// Runs an action later on the event-loop thread, so that waiting for a moment
// never holds up the loop that serves the windows and their pages.
class EventLoopTimer {
public:
  virtual ~EventLoopTimer() = default;
  // Calls action once, on the event-loop thread, no sooner than delay from now.
  virtual void call_after(std::chrono::milliseconds delay, std::function<void()> action) = 0;
};

} // namespace kavri
