#include "features/runner/host_sandbox.h"

#include "features/runner/bubblewrap_engine.h"

namespace kavri::runner {

std::unique_ptr<HostSandbox> make_host_sandbox(const std::string& bubblewrap_program,
                                               const SandboxLimits& limits) {
  return std::make_unique<BubblewrapEngine>(bubblewrap_program, limits);
}

} // namespace kavri::runner
