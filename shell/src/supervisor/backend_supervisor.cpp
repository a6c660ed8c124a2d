#include "supervisor/backend_supervisor.h"

#include "supervisor/launch_attempt.h"

#include <string>

namespace kavri {

Outcome start_backend(SupervisorPlatform platform, BackendState& state) {
  auto process_guard = state.process.acquire();
  if (!process_guard)
    return Failure{process_lock_poisoned_message};
  auto& recorded_child = **process_guard;

  auto settled = settle_recorded_child(recorded_child);
  if (!settled.ok())
    return settled.failure();
  if (settled.value() == ExitState::Running)
    return Success{};

  std::string last_failure;
  for (int attempt = 1; attempt <= launch_attempt_limit; ++attempt) {
    auto started = start_launch_attempt(platform, recorded_child);
    if (!started.ok())
      return started.failure();
    platform.system.pause(launch_survival_wait);
    auto verdict = judge_launch_attempt(started.value(), recorded_child, state);
    if (!verdict.ok())
      return verdict.failure();
    if (verdict.value() == AttemptVerdict::Kept)
      return Success{};
    last_failure = exited_during_startup_message(started.value().port);
  }
  return Failure{last_failure};
}

Outcome stop_backend(BackendState& state) {
  auto process_guard = state.process.acquire();
  if (!process_guard)
    return Failure{process_lock_poisoned_message};

  if (auto child = std::move(**process_guard)) {
    auto exit_state = child->query_exit_state();
    if (!exit_state.ok())
      return exit_state.failure();
    if (exit_state.value() == ExitState::Running) {
      if (auto terminated = child->terminate(); !terminated.ok())
        return terminated.failure();
      child->wait_for_exit();
    }
  }

  auto runtime_guard = state.runtime.acquire();
  if (!runtime_guard)
    return Failure{runtime_lock_poisoned_message};
  (*runtime_guard)->reset();
  return Success{};
}

} // namespace kavri
