#pragma once

#include <functional>
#include <string>

namespace kavri::common {

// Keeps the process alive when it writes to a socket whose peer has gone:
// the write fails instead (POSIX would otherwise end the process by signal).
void ignore_broken_pipes();

// Calls `stop` once, on a thread of its own where real work is safe, when
// the system asks the process to end: SIGINT or SIGTERM on POSIX; Ctrl+C,
// Ctrl+Break, the console closing, log-off or shut-down on Windows. `stop`
// is told which request came, in words for the log.
void stop_on_request(std::function<void(const std::string& request)> stop);

// Says that stopping has finished. Windows ends the process as soon as its
// handler of a close, log-off or shut-down returns, so that handler waits
// for this (within the time the system allows); elsewhere it does nothing.
void stopping_finished();

} // namespace kavri::common
