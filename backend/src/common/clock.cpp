#include "common/clock.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace kavri::common {

std::string iso8601_utc(std::chrono::system_clock::time_point time) {
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
  const std::tm parts = utc_calendar_time(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(milliseconds % 1000));
  return text;
}

std::string now_iso8601_utc() { return iso8601_utc(std::chrono::system_clock::now()); }

std::string strictly_increasing_now_iso8601_utc() {
  static std::mutex mutex;
  static std::chrono::system_clock::time_point last;
  std::lock_guard lock(mutex);
  auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
  if (now <= last) {
    now = std::chrono::time_point_cast<std::chrono::milliseconds>(last + std::chrono::milliseconds(1));
  }
  last = now;
  return iso8601_utc(now);
}

} // namespace kavri::common
