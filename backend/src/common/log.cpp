#include "common/log.h"

#include "common/clock.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace kavri::common {

void log_line(std::string_view level, std::string_view message) {
  static std::mutex output_mutex;
  const std::string line =
      now_iso8601_utc() + " kavri-backend " + std::string(level) + ": " + std::string(message) + "\n";
  std::lock_guard lock(output_mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

} // namespace kavri::common
