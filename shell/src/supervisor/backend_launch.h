#pragma once

#include "platform/event_loop_timer.h"
#include "supervisor/backend_supervisor.h"
#include "supervisor/launch_attempt.h"

#include <functional>
#include <vector>

namespace kavri {

inline constexpr const char* launch_stopped_message = "Kavri backend was stopped during startup.";

// start_backend for the event loop: the same attempts, but each survival wait
// is a timer, so the windows, their pages and the bridge keep being served
// while a freshly started sidecar proves that it stays up. Runs on the
// event-loop thread only.
class BackendLaunch {
public:
  using Concluded = std::function<void(const Outcome&)>;

  BackendLaunch(SupervisorPlatform platform, BackendState& state, EventLoopTimer& timer)
      : m_platform(platform), m_state(state), m_timer(timer) {}

  // Concluded runs once, with what start_backend would have answered; at
  // once when the outcome needs no wait (a sidecar already running, a
  // missing sidecar file), else from the timer.
  void begin(Concluded concluded);
  bool is_pending() const { return m_pending; }
  // Runs the action once the launch has concluded (after Concluded), or at once when none is pending.
  void when_concluded(std::function<void()> action);

private:
  void start_next_attempt();
  void check_survival();
  void conclude(const Outcome& outcome);

  SupervisorPlatform m_platform;
  BackendState& m_state;
  EventLoopTimer& m_timer;
  bool m_pending{false};
  int m_attempt{0};
  LaunchAttempt m_current;
  // Which child the survival check is about; a stop in the meantime takes it away.
  const ChildProcess* m_child_under_check{nullptr};
  Concluded m_concluded;
  std::vector<std::function<void()>> m_waiting;
};

} // namespace kavri
