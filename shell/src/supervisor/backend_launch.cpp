#include "supervisor/backend_launch.h"

#include <exception>
#include <optional>
#include <utility>

namespace kavri {

void BackendLaunch::begin(Concluded concluded) {
  m_concluded = std::move(concluded);
  m_pending = true;
  m_attempt = 0;
  // Concluded only once the lock is released: what runs then may take it.
  std::optional<Outcome> decided;
  {
    auto process_guard = m_state.process.acquire();
    if (!process_guard) {
      decided = Failure{process_lock_poisoned_message};
    } else if (auto settled = settle_recorded_child(**process_guard); !settled.ok()) {
      decided = settled.failure();
    } else if (settled.value() == ExitState::Running) {
      decided = Success{};
    }
  }
  if (decided)
    return conclude(*decided);
  start_next_attempt();
}

void BackendLaunch::when_concluded(std::function<void()> action) {
  if (!m_pending)
    return action();
  m_waiting.push_back(std::move(action));
}

void BackendLaunch::start_next_attempt() {
  ++m_attempt;
  Outcome failed = Success{};
  // A stray exception poisons the process lock as it would in start_backend,
  // and ends the launch instead of unwinding through the event loop.
  try {
    auto process_guard = m_state.process.acquire();
    if (!process_guard) {
      failed = Failure{process_lock_poisoned_message};
    } else if (auto started = start_launch_attempt(m_platform, **process_guard); !started.ok()) {
      failed = started.failure();
    } else {
      m_current = std::move(started.value());
      m_child_under_check = (**process_guard).get();
    }
  } catch (const std::exception& error) {
    failed = Failure{error.what()};
  }
  if (!failed.ok())
    return conclude(failed);
  m_timer.call_after(launch_survival_wait, [this] { check_survival(); });
}

void BackendLaunch::check_survival() {
  Outcome concluded = Success{};
  bool try_again = false;
  try {
    auto process_guard = m_state.process.acquire();
    if (!process_guard) {
      concluded = Failure{process_lock_poisoned_message};
    } else if ((**process_guard).get() != m_child_under_check) {
      concluded = Failure{launch_stopped_message};
    } else if (auto verdict = judge_launch_attempt(m_current, **process_guard, m_state); !verdict.ok()) {
      concluded = verdict.failure();
    } else if (verdict.value() == AttemptVerdict::Exited) {
      concluded = Failure{exited_during_startup_message(m_current.port)};
      try_again = m_attempt < launch_attempt_limit;
    }
  } catch (const std::exception& error) {
    concluded = Failure{error.what()};
  }
  m_child_under_check = nullptr;
  if (try_again)
    return start_next_attempt();
  conclude(concluded);
}

void BackendLaunch::conclude(const Outcome& outcome) {
  m_pending = false;
  // Taken first: an action may begin another launch.
  auto concluded = std::exchange(m_concluded, nullptr);
  auto waiting = std::exchange(m_waiting, {});
  if (concluded)
    concluded(outcome);
  for (auto& action : waiting)
    action();
}

} // namespace kavri
