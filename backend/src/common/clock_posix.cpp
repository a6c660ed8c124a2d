#include "common/clock.h"

namespace kavri::common {

std::tm utc_calendar_time(std::time_t seconds) {
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return parts;
}

} // namespace kavri::common
