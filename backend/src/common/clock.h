#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace kavri::common {

// The calendar fields of a moment in UTC (thread-safe, unlike std::gmtime).
std::tm utc_calendar_time(std::time_t seconds);

// UTC time as ISO 8601 with milliseconds, e.g. 2026-03-07T14:05:09.123Z.
// Fixed width, so stored times sort correctly as text.
std::string iso8601_utc(std::chrono::system_clock::time_point time);
std::string now_iso8601_utc();

// Like now_iso8601_utc, but each call in this process returns a later time
// than the previous one (by at least a millisecond), so "most recently
// changed" orders stay exact even for changes within one millisecond.
std::string strictly_increasing_now_iso8601_utc();

} // namespace kavri::common
