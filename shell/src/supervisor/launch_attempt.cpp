#include "supervisor/launch_attempt.h"

#include "supervisor/environment_flags.h"
#include "supervisor/instance_token.h"
#include "supervisor/launch_environment.h"
#include "supervisor/sidecar_location.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace kavri {

namespace {

struct PreparedLaunch {
  LaunchCommand command;
  std::uint16_t port{0};
  std::string token;
};

Outcome make_directories(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error)
    return Failure{error.message()};
  return Success{};
}

// The data root holds the user's chats, memories and password hashes: only
// this user may enter it, also when an earlier version made it readable.
Outcome make_private_directory(const std::filesystem::path& path) {
  if (auto created = make_directories(path); !created.ok())
    return created;
  std::error_code error;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, error);
  if (error)
    return Failure{error.message()};
  return Success{};
}

// Everything of one attempt up to the moment the process is started.
Result<PreparedLaunch> prepare_launch(SupervisorPlatform platform) {
  auto port = platform.processes.reserve_loopback_port();
  if (!port.ok())
    return port.failure();

  auto random_bits = platform.system.secure_random_128();
  if (!random_bits.ok())
    return random_bits.failure();
  auto token = make_instance_token(platform.system.process_id(), random_bits.value());

  if (is_insecure_localhost_requested(platform.system.environment_variable(insecure_localhost_variable)))
    return Failure{insecure_localhost_message};

  auto resources = platform.system.resource_directory();
  if (!resources.ok())
    return Failure{sidecar_missing_message};
  auto sidecar = locate_sidecar(resources.value());
  if (!sidecar)
    return Failure{sidecar_missing_message};

  auto user_data = platform.system.user_data_base_directory();
  if (!user_data.ok())
    return user_data.failure();
  const auto root = data_root(application_data_directory(user_data.value()));

  LaunchCommand command;
  command.program = sidecar->program;
  command.arguments = {"--host", "127.0.0.1", "--port", std::to_string(port.value())};

  if (auto created = make_private_directory(root); !created.ok())
    return created.failure();
  // LANGGRAPH_CHECKPOINT_DB's folder exists before launch: part of the launch contract.
  if (auto created = make_directories(root / "langgraph"); !created.ok())
    return created.failure();

  if (are_packaged_logs_enabled(platform.system.environment_variable(packaged_logs_variable))) {
    if (auto created = make_directories(root / "logs"); !created.ok())
      return created.failure();
    command.log_file = root / "logs" / "backend.log";
  }

  command.working_directory = root;
  command.environment = launch_environment(port.value(), token, sidecar->project_root, root,
                                           find_browsers_path(platform.system));
  return PreparedLaunch{std::move(command), port.value(), std::move(token)};
}

} // namespace

Result<ExitState> settle_recorded_child(std::unique_ptr<ChildProcess>& recorded_child) {
  if (!recorded_child)
    return ExitState::Exited;
  auto exit_state = recorded_child->query_exit_state();
  if (!exit_state.ok())
    return exit_state.failure();
  if (exit_state.value() == ExitState::Exited)
    recorded_child.reset();
  return exit_state.value();
}

Result<LaunchAttempt> start_launch_attempt(SupervisorPlatform platform,
                                           std::unique_ptr<ChildProcess>& recorded_child) {
  auto launch = prepare_launch(platform);
  if (!launch.ok())
    return launch.failure();
  auto child = platform.processes.start(launch.value().command);
  if (!child.ok())
    return child.failure();
  recorded_child = std::move(child.value());
  return LaunchAttempt{launch.value().port, std::move(launch.value().token)};
}

Result<AttemptVerdict> judge_launch_attempt(const LaunchAttempt& attempt,
                                            std::unique_ptr<ChildProcess>& recorded_child,
                                            BackendState& state) {
  auto exit_state = recorded_child->query_exit_state();
  if (!exit_state.ok()) {
    // Released, not terminated: nothing is known about the process any more.
    recorded_child.reset();
    return exit_state.failure();
  }
  if (exit_state.value() == ExitState::Exited) {
    recorded_child->wait_for_exit();
    recorded_child.reset();
    return AttemptVerdict::Exited;
  }
  auto runtime_guard = state.runtime.acquire();
  if (!runtime_guard)
    return Failure{runtime_lock_poisoned_message};
  **runtime_guard = BackendRuntime{"127.0.0.1", attempt.port, attempt.token};
  return AttemptVerdict::Kept;
}

std::string exited_during_startup_message(std::uint16_t port) {
  return "Kavri backend exited during startup on port " + std::to_string(port) + ".";
}

} // namespace kavri
