#pragma once

#include "common/child_process.h"
#include "features/runner/docker_availability.h"
#include "features/runner/docker_command.h"
#include "features/runner/runner_languages.h"
#include "service/sandboxed_programs.h"

#include <memory>
#include <string>
#include <variant>

namespace kavri::runner {

// The engine that contains programs on the host itself, for code runs when
// Docker does not answer and for tool servers: bubblewrap on Linux.
class HostSandbox {
public:
  virtual ~HostSandbox() = default;

  // Whether the engine can make its sandbox on this machine.
  virtual RunnerAvailability availability() = 0;
  // Whether this language's programs are installed; the reason names the missing one.
  virtual RunnerAvailability can_run(const LanguageSandbox& language) = 0;

  virtual std::variant<common::ChildProcess, std::string> start(const LanguageSandbox& language) = 0;
  // A long-running program with the same limits as a code run but no wall
  // time: it lives until its caller stops it, or the backend ends.
  virtual std::variant<common::ChildProcess, std::string> start_program(
      const service::SandboxedProgram& program) = 0;
};

// This system's host sandbox, or none: Windows offers none that contains a
// program as bubblewrap does, so there code runs only in Docker and no tool
// server command starts.
std::unique_ptr<HostSandbox> make_host_sandbox(const std::string& bubblewrap_program,
                                               const SandboxLimits& limits);

} // namespace kavri::runner
