#include "app/application.h"
#include "common/log.h"
#include "common/stop_requests.h"
#include "config/launch_config.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <thread>

#include <sodium.h>

int main(int argument_count, char** argument_values) {
  kavri::common::ignore_broken_pipes();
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
  kavri::common::stop_on_request([&application](const std::string& request) {
    kavri::common::log_info("stopping on " + request);
    application.stop();
  });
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
  kavri::common::stopping_finished();
  return served && prepared ? 0 : 1;
}
