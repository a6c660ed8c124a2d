#include "bridge/shell_commands.h"

namespace kavri {

Json runtime_record_json(const BackendRuntime& runtime) {
  Json record = Json::object();
  record["host"] = runtime.host;
  record["port"] = runtime.port;
  record["token"] = runtime.token;
  return record;
}

Result<Json> backend_runtime(BackendState& state) {
  std::optional<BackendRuntime> copy;
  {
    auto runtime_guard = state.runtime.acquire();
    if (!runtime_guard)
      return Failure{runtime_lock_poisoned_message};
    copy = **runtime_guard;
  }
  if (!copy)
    return Failure{runtime_unavailable_message};
  return runtime_record_json(*copy);
}

Result<Json> restart_backend(SupervisorPlatform platform, BackendState& state) {
  if (auto stopped = stop_backend(state); !stopped.ok())
    return stopped.failure();
  if (auto started = start_backend(platform, state); !started.ok())
    return started.failure();
  return Json(nullptr);
}

bool is_shell_command(std::string_view name) {
  return name == "restart_backend" || name == "backend_runtime";
}

std::optional<Result<Json>> handle_shell_command(std::string_view name, SupervisorPlatform platform,
                                                 BackendState& state) {
  if (name == "restart_backend")
    return restart_backend(platform, state);
  if (name == "backend_runtime")
    return backend_runtime(state);
  return std::nullopt;
}

} // namespace kavri
