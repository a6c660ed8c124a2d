#include "features/profiles/unlock_backoff.h"

#include <algorithm>

namespace kavri::features {

std::chrono::seconds unlock_wait_after(int failures) {
  if (failures < free_unlock_attempts) {
    return std::chrono::seconds{0};
  }
  std::chrono::seconds wait{30};
  for (int doubling = free_unlock_attempts; doubling < failures && wait < longest_unlock_wait; ++doubling) {
    wait *= 2;
  }
  return std::min(wait, longest_unlock_wait);
}

std::string wait_in_words(std::chrono::seconds wait) {
  const long long seconds = std::max<long long>(wait.count(), 1);
  if (seconds < 60) {
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  }
  const long long minutes = (seconds + 59) / 60;
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

} // namespace kavri::features
