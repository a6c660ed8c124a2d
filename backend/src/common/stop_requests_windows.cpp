#include "common/stop_requests.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kavri::common {

namespace {

struct StopState {
  std::function<void(const std::string&)> stop;
  std::atomic<bool> requested{false};
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
};

StopState& state() {
  static StopState* shared = new StopState; // never destroyed: handlers may run during exit
  return *shared;
}

const char* request_name(DWORD event) {
  switch (event) {
  case CTRL_C_EVENT:
    return "Ctrl+C";
  case CTRL_BREAK_EVENT:
    return "Ctrl+Break";
  case CTRL_CLOSE_EVENT:
    return "console close";
  case CTRL_LOGOFF_EVENT:
    return "log-off";
  case CTRL_SHUTDOWN_EVENT:
    return "shut-down";
  default:
    return nullptr;
  }
}

// Runs on a thread the system starts for each event. After a close, log-off
// or shut-down the process ends when this returns, so it waits for the
// stopping to finish; the system itself ends the wait after a few seconds.
// (The system sends log-off and shut-down to console handlers only while the
// process has loaded no window library; the backend loads none.)
BOOL WINAPI handle_console_event(DWORD event) {
  const char* name = request_name(event);
  if (name == nullptr) {
    return FALSE;
  }
  auto& shared = state();
  if (!shared.requested.exchange(true)) {
    shared.stop(name);
  }
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    std::unique_lock lock(shared.mutex);
    shared.changed.wait(lock, [&] { return shared.finished; });
  }
  return TRUE;
}

} // namespace

// Windows reports a write to a closed socket as an error; there is no signal to ignore.
void ignore_broken_pipes() {}

void stop_on_request(std::function<void(const std::string& request)> stop) {
  state().stop = std::move(stop);
  ::SetConsoleCtrlHandler(&handle_console_event, TRUE);
}

void stopping_finished() {
  auto& shared = state();
  {
    std::lock_guard lock(shared.mutex);
    shared.finished = true;
  }
  shared.changed.notify_all();
}

} // namespace kavri::common
