#pragma once

#include "features/runner/bubblewrap_command.h"
#include "features/runner/docker_command.h"
#include "service/sandboxed_programs.h"

#include <string>
#include <vector>

namespace kavri::runner {

// The argument vector of `bwrap` for a long-running program such as a tool
// server: the same contained view and namespaces as a code run, plus its own
// installed files read-only and the person's granted folders, and the network
// only when the person allowed it (with the few files a resolver reads).
// Its environment is the clean one of a code run and the program's own
// variables; never the backend's, which holds the instance token.
std::vector<std::string> server_bubblewrap_arguments(const std::string& bubblewrap_program,
                                                     const service::SandboxedProgram& program,
                                                     const SandboxLimits& limits, const HostLayout& layout);

// The files under /etc that name resolution and TLS read, where present.
std::vector<std::string> network_etc_entries();

} // namespace kavri::runner
