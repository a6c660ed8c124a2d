#pragma once

#include "features/runner/sandbox_process.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace kavri::runner {

// The kernel kills a sandbox when the thread that forked it ends, not when
// the backend does. Requests arrive on short-lived connection threads, so the
// sandboxes are forked here instead, on one thread that lives as long as the
// runner; a backend that dies, even by SIGKILL, still takes them all along.
class SandboxLauncher {
public:
  SandboxLauncher();
  // Ends the thread: sandboxes still running die with it.
  ~SandboxLauncher();
  SandboxLauncher(const SandboxLauncher&) = delete;
  SandboxLauncher& operator=(const SandboxLauncher&) = delete;

  // As start_sandbox_process, forked on the launcher's thread; blocks until it has.
  std::variant<common::ChildProcess, std::string> start(const std::vector<std::string>& argv,
                                                        const std::vector<std::string>& environment,
                                                        const ProcessLimits& limits);

private:
  struct Request;
  void serve();

  std::mutex m_mutex;
  std::condition_variable m_request_ready;
  std::deque<std::shared_ptr<Request>> m_requests;
  bool m_stopping = false;
  std::thread m_thread;
};

} // namespace kavri::runner
