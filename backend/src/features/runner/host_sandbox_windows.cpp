#include "features/runner/host_sandbox.h"

namespace kavri::runner {

std::unique_ptr<HostSandbox> make_host_sandbox(const std::string&, const SandboxLimits&) { return nullptr; }

} // namespace kavri::runner
