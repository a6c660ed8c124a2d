#include "common/clock.h"

namespace kavri::common {

std::tm utc_calendar_time(std::time_t seconds) {
  std::tm parts{};
  gmtime_s(&parts, &seconds);
  return parts;
}

} // namespace kavri::common
