#pragma once

#include "common/child_process.h"
#include "features/runner/code_run.h"
#include "features/runner/docker_command.h"

#include <functional>
#include <string>

namespace kavri::runner {

struct SupervisionTarget {
  // Ends the sandbox at once, whatever runs inside it.
  std::function<void(const common::ChildProcess& child)> kill_sandbox;
  // Raised when the user asks to stop the run.
  const common::WakeUp* stop_requested = nullptr;
};

// Feeds the code to the CLI's standard input, turns its output into events
// and ends the run with one exit event: when the program ends, when stop is
// asked for, when the wall time passes, or when the output outgrows its limit.
void supervise_run(common::ChildProcess child, std::string code, CodeRun& run,
                   const SupervisionTarget& target, const SandboxLimits& limits);

} // namespace kavri::runner
