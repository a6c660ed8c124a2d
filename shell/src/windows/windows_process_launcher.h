#pragma once

#include "platform/process_launcher.h"

namespace kavri {

// Children start without a console window (CREATE_NO_WINDOW), with standard
// input from NUL and their output in the log file or NUL, inheriting only
// those three handles. Every child joins one job object of this process that
// kills its members when its last handle closes: the handle is never closed,
// so the system closes it when the shell ends, however it ends.
class WindowsProcessLauncher : public ProcessLauncher {
public:
  Result<std::uint16_t> reserve_loopback_port() override;
  Result<std::unique_ptr<ChildProcess>> start(const LaunchCommand& command) override;
};

} // namespace kavri
