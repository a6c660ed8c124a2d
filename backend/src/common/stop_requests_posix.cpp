#include "common/stop_requests.h"

#include <csignal>
#include <thread>

#include <pthread.h>

namespace kavri::common {

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

// Blocks SIGINT and SIGTERM in every thread started from now on and waits for
// them on a dedicated thread.
void stop_on_request(std::function<void(const std::string& request)> stop) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals, stop = std::move(stop)] {
    int received = 0;
    sigwait(&signals, &received);
    stop("signal " + std::to_string(received));
  }).detach();
}

void stopping_finished() {}

} // namespace kavri::common
