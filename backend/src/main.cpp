#include "app/application.h"
#include "common/log.h"
#include "config/launch_config.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <thread>

#include <sodium.h>

namespace {

// Blocks SIGINT and SIGTERM in every thread and stops the server from a
// dedicated thread, where doing real work is safe.
void stop_on_termination_signals(kavri::app::Application& application) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals, &application] {
    int received = 0;
    sigwait(&signals, &received);
    kavri::common::log_info("stopping on signal " + std::to_string(received));
    application.stop();
  }).detach();
}

} // namespace

int main(int argument_count, char** argument_values) {
  std::signal(SIGPIPE, SIG_IGN);
  if (sodium_init() < 0) {
    std::cerr << "kavri-backend: libsodium failed to initialise\n";
    return 1;
  }
  const std::vector<std::string> arguments(argument_values + 1, argument_values + argument_count);
  auto parsed = kavri::config::parse_launch_config(arguments, kavri::config::read_process_environment());
  if (!parsed.config) {
    std::cerr << "kavri-backend: " << parsed.error << "\n";
    return 2;
  }

  kavri::app::Application application(std::move(*parsed.config));
  try {
    application.open_storage();
  } catch (const std::exception& error) {
    kavri::common::log_error(std::string("start-up failed: ") + error.what());
    return 1;
  }
  stop_on_termination_signals(application);
  if (!application.listen()) {
    return 1;
  }
  // The port answers while the database is upgraded and the features start.
  bool served = false;
  std::thread server([&] { served = application.serve(); });
  // A failed start keeps serving its reason (in the status and as every
  // other route's 503) until the shell stops the process.
  const bool prepared = application.prepare();
  server.join();
  application.run_shutdown_hooks();
  return served && prepared ? 0 : 1;
}
