#pragma once

#include "common/child_process.h"
#include "features/runner/docker_availability.h"
#include "features/runner/docker_command.h"
#include "features/runner/host_sandbox.h"
#include "features/runner/runner_languages.h"
#include "features/runner/sandbox_launcher.h"
#include "features/runner/sandbox_process.h"
#include "service/sandboxed_programs.h"

#include <mutex>
#include <string>
#include <variant>

namespace kavri::runner {

// The kernel limits a bubblewrap run gets from the sandbox's limits: memory
// as the data limit (what allocations count against; the Java runtime will
// not start with much less), a looser address space limit (runtimes reserve
// far more than they use), the process count and the largest writable place
// as the largest file.
ProcessLimits bubblewrap_process_limits(const SandboxLimits& limits);

// Runs code in bubblewrap when Docker is not there: only languages whose
// interpreter or compiler is installed under the host's system folders,
// since that is all the sandbox sees.
class BubblewrapEngine : public HostSandbox {
public:
  BubblewrapEngine(std::string bubblewrap_program, SandboxLimits limits);

  // Whether bwrap is there and can make its namespaces on this machine
  // (tried once with a program that does nothing; a success is remembered).
  RunnerAvailability availability() override;
  // Whether this language's programs are installed; the reason names the missing one.
  RunnerAvailability can_run(const LanguageSandbox& language) override;

  std::variant<common::ChildProcess, std::string> start(const LanguageSandbox& language) override;
  // A long-running program with the same limits as a code run but no wall
  // time: it lives until its caller stops it, or the backend ends.
  std::variant<common::ChildProcess, std::string> start_program(
      const service::SandboxedProgram& program) override;

private:
  std::string m_bubblewrap_program;
  SandboxLimits m_limits;
  std::mutex m_mutex;
  bool m_known_to_work = false;
  SandboxLauncher m_launcher;
};

} // namespace kavri::runner
