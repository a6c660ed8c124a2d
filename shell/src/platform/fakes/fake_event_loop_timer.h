#pragma once

#include "platform/event_loop_timer.h"

#include <deque>
#include <utility>

namespace kavri {

// Holds every requested action until the test says its moment has come.
class FakeEventLoopTimer : public EventLoopTimer {
public:
  struct Pending {
    std::chrono::milliseconds delay;
    std::function<void()> action;
  };

  void call_after(std::chrono::milliseconds delay, std::function<void()> action) override {
    m_pending.push_back(Pending{delay, std::move(action)});
  }

  bool has_pending() const { return !m_pending.empty(); }
  std::chrono::milliseconds next_delay() const { return m_pending.front().delay; }

  // Runs the oldest waiting action; it may ask for more.
  void run_next() {
    auto next = std::move(m_pending.front());
    m_pending.pop_front();
    next.action();
  }

private:
  std::deque<Pending> m_pending;
};

} // namespace kavri
