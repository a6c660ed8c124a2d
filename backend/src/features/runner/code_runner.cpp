#include "features/runner/code_runner.h"

#include "common/random_id.h"
#include "features/runner/run_supervisor.h"
#include "service/finished_jobs.h"

namespace kavri::runner {

struct CodeRunner::Supervised {
  std::shared_ptr<CodeRun> run;
  common::WakeUp stop_requested;
  std::thread supervisor;

  ~Supervised() {
    if (supervisor.joinable())
      supervisor.join();
  }

  void request_stop() { stop_requested.raise(); }
};

namespace {

constexpr auto docker_kill_timeout = std::chrono::seconds(10);

// Both reasons, so the user learns what to install or start.
RunnerAvailability neither(const RunnerAvailability& docker, const RunnerAvailability& host) {
  return {false, docker.reason + " " + host.reason, ""};
}

} // namespace

CodeRunner::CodeRunner(RunnerSettings settings)
    : m_settings(std::move(settings)),
      m_host_sandbox(make_host_sandbox(m_settings.bubblewrap_program, m_settings.limits)) {}

CodeRunner::~CodeRunner() {
  stop_all();
  // A supervisor that ends may still retire others meanwhile; done when none is left.
  while (true) {
    std::map<std::string, std::shared_ptr<Supervised>> runs;
    std::vector<std::thread> retired;
    {
      std::lock_guard lock(m_mutex);
      runs.swap(m_runs);
      retired.swap(m_retired_supervisors);
    }
    if (runs.empty() && retired.empty())
      return;
    // Destroying the entries joins their supervisors, outside the lock.
    runs.clear();
    for (auto& supervisor : retired)
      supervisor.join();
  }
}

void CodeRunner::stop_all() {
  std::lock_guard lock(m_mutex);
  for (auto& [run_id, supervised] : m_runs) {
    if (!supervised->run->finished())
      supervised->request_stop();
  }
}

RunnerAvailability CodeRunner::availability() {
  auto docker = check_docker_availability(m_settings.docker_program);
  if (docker.available || !m_host_sandbox)
    return docker;
  auto host = m_host_sandbox->availability();
  return host.available ? host : neither(docker, host);
}

RunnerAvailability CodeRunner::availability_for(const LanguageSandbox& language) {
  auto docker = check_docker_availability(m_settings.docker_program);
  if (docker.available || !m_host_sandbox)
    return docker;
  auto host = m_host_sandbox->can_run(language);
  return host.available ? host : neither(docker, host);
}

std::vector<std::string> CodeRunner::runnable_languages() {
  const bool docker = check_docker_availability(m_settings.docker_program).available;
  std::vector<std::string> languages;
  for (const auto& language : sandbox_languages()) {
    if (docker || (m_host_sandbox && m_host_sandbox->can_run(language).available)) {
      languages.push_back(language.language);
    }
  }
  return languages;
}

std::variant<std::shared_ptr<CodeRun>, std::string> CodeRunner::start(const LanguageSandbox& language,
                                                                      std::string code) {
  std::string run_id = "run-" + common::random_alphanumeric(20);
  auto engine = availability_for(language);
  if (!engine.available)
    return engine.reason;

  if (engine.engine == "bubblewrap") {
    auto started = m_host_sandbox->start(language);
    if (auto* message = std::get_if<std::string>(&started))
      return "Bubblewrap could not be started: " + *message;
    // bwrap runs the sandbox's first process as a child that dies with it,
    // and everything else in its pid namespace goes with that one.
    return supervise(std::move(run_id), language, engine.engine,
                     std::move(std::get<common::ChildProcess>(started)), std::move(code),
                     [](const common::ChildProcess& child) { child.kill(); });
  }

  std::string container_name = "kavri-" + run_id;
  auto started = common::start_process(
      docker_run_arguments(m_settings.docker_program, language, container_name, m_settings.limits),
      common::StandardInput::Pipe);
  if (auto* message = std::get_if<std::string>(&started))
    return "The Docker command-line tool could not be started: " + *message;
  return supervise(
      std::move(run_id), language, engine.engine, std::move(std::get<common::ChildProcess>(started)),
      std::move(code),
      [docker_program = m_settings.docker_program, container_name](const common::ChildProcess& child) {
        // The CLI only attaches to the container; killing the CLI alone would
        // leave the program running inside it.
        common::run_and_capture({docker_program, "kill", container_name}, docker_kill_timeout);
        child.kill();
      });
}

std::shared_ptr<CodeRun> CodeRunner::supervise(
    std::string run_id, const LanguageSandbox& language, const std::string& engine,
    common::ChildProcess child, std::string code,
    std::function<void(const common::ChildProcess&)> kill_sandbox) {
  auto supervised = std::make_shared<Supervised>();
  supervised->run = std::make_shared<CodeRun>(run_id, language.language, engine);
  SupervisionTarget target{std::move(kill_sandbox), &supervised->stop_requested};
  forget_old_finished_runs();
  join_retired_supervisors();
  // Listed under the lock its supervisor needs to forget runs, so that
  // forgetting, when the run ends, counts this run too.
  std::lock_guard lock(m_mutex);
  // What a run holds is known when it ends, so that is when the oldest may have to go.
  supervised->supervisor = std::thread([this, child = std::move(child), code = std::move(code),
                                        run = supervised->run, target, limits = m_settings.limits]() mutable {
    supervise_run(std::move(child), std::move(code), *run, target, limits);
    forget_old_finished_runs();
  });
  m_runs.emplace(run_id, supervised);
  m_start_order.push_back(run_id);
  return supervised->run;
}

std::shared_ptr<CodeRun> CodeRunner::find(const std::string& run_id) const {
  std::lock_guard lock(m_mutex);
  auto found = m_runs.find(run_id);
  return found == m_runs.end() ? nullptr : found->second->run;
}

CodeRunner::StopResult CodeRunner::stop(const std::string& run_id) {
  std::lock_guard lock(m_mutex);
  auto found = m_runs.find(run_id);
  if (found == m_runs.end())
    return StopResult::UnknownRun;
  if (found->second->run->finished())
    return StopResult::AlreadyFinished;
  found->second->request_stop();
  return StopResult::Stopping;
}

void CodeRunner::forget_old_finished_runs() {
  std::vector<std::shared_ptr<Supervised>> dropped;
  {
    std::lock_guard lock(m_mutex);
    dropped = service::take_oldest_finished(
        m_runs, m_start_order, m_settings.finished_runs_kept,
        [](const Supervised& supervised) { return supervised.run->finished(); },
        [](const Supervised& supervised) { return supervised.run->events().kept_bytes(); });
    for (const auto& run : dropped)
      m_retired_supervisors.push_back(std::move(run->supervisor));
  }
  // The events go here, outside the lock, unless a reader still follows them.
  dropped.clear();
}

void CodeRunner::join_retired_supervisors() {
  std::vector<std::thread> retired;
  {
    std::lock_guard lock(m_mutex);
    retired.swap(m_retired_supervisors);
  }
  // Their runs have finished, so they end soon if they have not already.
  for (auto& supervisor : retired)
    supervisor.join();
}

} // namespace kavri::runner
