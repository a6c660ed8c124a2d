#pragma once

#include "supervisor/backend_supervisor.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace kavri {

inline constexpr const char* runtime_unavailable_message = "Kavri backend runtime is not available.";

using Json = nlohmann::ordered_json;

// The record as the page receives it: host, port, token, in that order.
Json runtime_record_json(const BackendRuntime& runtime);

Result<Json> backend_runtime(BackendState& state);
Result<Json> restart_backend(SupervisorPlatform platform, BackendState& state);

bool is_shell_command(std::string_view name);

// The shell's own two commands, matched exactly; any other name is not ours.
std::optional<Result<Json>> handle_shell_command(std::string_view name, SupervisorPlatform platform,
                                                 BackendState& state);

} // namespace kavri
