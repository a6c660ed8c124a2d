#pragma once

#include "features/runner/code_run.h"
#include "features/runner/docker_availability.h"
#include "features/runner/docker_command.h"
#include "features/runner/runner_languages.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

namespace kavri::runner {

struct RunnerSettings {
  std::string docker_program = "docker";
  SandboxLimits limits;
  // Finished runs stay readable for late stream readers; older ones are dropped.
  std::size_t finished_runs_kept = 32;
};

// Starts sandboxed runs through the Docker CLI and keeps their event logs.
class CodeRunner {
public:
  explicit CodeRunner(RunnerSettings settings);
  CodeRunner(const CodeRunner&) = delete;
  CodeRunner& operator=(const CodeRunner&) = delete;
  // Stops every run still going and waits for its supervisor.
  ~CodeRunner();

  RunnerAvailability availability() const;

  // The new run, or a human message when the CLI could not be started.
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

  RunnerSettings m_settings;
  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<Supervised>> m_runs;
  std::vector<std::string> m_start_order;
};

} // namespace kavri::runner
