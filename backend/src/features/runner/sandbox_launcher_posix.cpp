#include "features/runner/sandbox_launcher.h"

#include <future>

namespace kavri::runner {

// The caller waits for the answer, so the request may point at its arguments.
struct SandboxLauncher::Request {
  const std::vector<std::string>& argv;
  const std::vector<std::string>& environment;
  const ProcessLimits& limits;
  std::promise<std::variant<common::ChildProcess, std::string>> started;
};

SandboxLauncher::SandboxLauncher() : m_thread([this] { serve(); }) {}

SandboxLauncher::~SandboxLauncher() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_request_ready.notify_all();
  m_thread.join();
}

std::variant<common::ChildProcess, std::string> SandboxLauncher::start(
    const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    const ProcessLimits& limits) {
  auto request = std::make_shared<Request>(Request{argv, environment, limits, {}});
  auto started = request->started.get_future();
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping) {
      return std::string("the runner is shutting down");
    }
    m_requests.push_back(request);
  }
  m_request_ready.notify_one();
  return started.get();
}

void SandboxLauncher::serve() {
  std::unique_lock lock(m_mutex);
  while (true) {
    m_request_ready.wait(lock, [this] { return m_stopping || !m_requests.empty(); });
    if (m_requests.empty()) {
      return;
    }
    auto request = std::move(m_requests.front());
    m_requests.pop_front();
    lock.unlock();
    request->started.set_value(start_sandbox_process(request->argv, request->environment, request->limits));
    lock.lock();
  }
}

} // namespace kavri::runner
