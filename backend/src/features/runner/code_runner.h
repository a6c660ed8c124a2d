#pragma once

#include "features/runner/code_run.h"
#include "features/runner/docker_availability.h"
#include "features/runner/docker_command.h"
#include "features/runner/host_sandbox.h"
#include "features/runner/runner_languages.h"
#include "service/finished_jobs.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

namespace kavri::runner {

struct RunnerSettings {
  std::string docker_program = "docker";
  // Used when Docker is not available.
  std::string bubblewrap_program = "bwrap";
  SandboxLimits limits;
  // Finished runs stay readable for late stream readers; past this many, or
  // past this much output between them, the oldest are dropped.
  service::FinishedJobsKept finished_runs_kept{32, 16 << 20};
};

// Starts sandboxed runs and keeps their event logs: through the Docker CLI
// when its engine answers, else in the host sandbox (bubblewrap) with the
// host's own interpreters and compilers, where the system has one.
class CodeRunner {
public:
  explicit CodeRunner(RunnerSettings settings);
  CodeRunner(const CodeRunner&) = delete;
  CodeRunner& operator=(const CodeRunner&) = delete;
  // Stops every run still going and waits for its supervisor.
  ~CodeRunner();

  // Whether any engine can run code, and which one would.
  RunnerAvailability availability();
  // The engine that would run this language, or why none can.
  RunnerAvailability availability_for(const LanguageSandbox& language);
  // The languages some engine can run now, asking Docker once for all of them.
  std::vector<std::string> runnable_languages();

  // The new run, or a human message when no engine could start it.
  std::variant<std::shared_ptr<CodeRun>, std::string> start(const LanguageSandbox& language,
                                                            std::string code);

  std::shared_ptr<CodeRun> find(const std::string& run_id) const;

  enum class StopResult { Stopping, AlreadyFinished, UnknownRun };
  StopResult stop(const std::string& run_id);
  // Asks every run still going to stop, without waiting for them.
  void stop_all();

private:
  struct Supervised;
  void forget_old_finished_runs();
  std::shared_ptr<CodeRun> supervise(std::string run_id, const LanguageSandbox& language,
                                     const std::string& engine, common::ChildProcess child, std::string code,
                                     std::function<void(const common::ChildProcess&)> kill_sandbox);

  void join_retired_supervisors();

  RunnerSettings m_settings;
  // None where the system offers no host sandbox: then Docker alone runs code.
  std::unique_ptr<HostSandbox> m_host_sandbox;
  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<Supervised>> m_runs;
  std::vector<std::string> m_start_order;
  // Supervisors of dropped runs. A supervisor drops runs itself when its own
  // ends, and may drop its own, so they are joined later, by another thread.
  std::vector<std::thread> m_retired_supervisors;
};

} // namespace kavri::runner
