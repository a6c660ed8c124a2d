#pragma once

#include "supervisor/backend_supervisor.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kavri {

// The steps of one launch attempt, shared by the launch that pauses its
// thread and the one that waits on the event loop's timer. Each takes the
// process part's child as the caller holds it under the process lock.
struct LaunchAttempt {
  std::uint16_t port{0};
  std::string token;
};

enum class AttemptVerdict {
  Kept,
  Exited,
};

// An exited child is released and forgotten; Running means the recorded sidecar stays as it is.
Result<ExitState> settle_recorded_child(std::unique_ptr<ChildProcess>& recorded_child);

// Prepares and starts one attempt. The child is recorded at once, so that a
// stop finds it and ends it while its survival is still being checked.
Result<LaunchAttempt> start_launch_attempt(SupervisorPlatform platform,
                                           std::unique_ptr<ChildProcess>& recorded_child);

// Once the survival wait is over: a child that still runs is kept and its
// record published; one that exited is waited for and forgotten.
Result<AttemptVerdict> judge_launch_attempt(const LaunchAttempt& attempt,
                                            std::unique_ptr<ChildProcess>& recorded_child,
                                            BackendState& state);

std::string exited_during_startup_message(std::uint16_t port);

} // namespace kavri
