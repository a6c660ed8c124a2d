#pragma once

#include "store/database.h"

#include <cstdint>
#include <map>
#include <string>

// SQL of the unlock failures kept with each profile; runs inside the caller's
// read or write.
namespace kavri::store::unlock_failures {

struct UnlockFailures {
  // Wrong passwords in a row since the last successful unlock.
  int count = 0;
  // Milliseconds since the Unix epoch; no attempt is checked before it.
  std::int64_t retry_at_milliseconds = 0;
};

// Nothing counted for a profile that does not exist.
UnlockFailures read(Connection& connection, const std::string& user_id);
void record(Connection& connection, const std::string& user_id, const UnlockFailures& failures);
void clear(Connection& connection, const std::string& user_id);

// Every profile with a failure counted or a wait running.
std::map<std::string, UnlockFailures> all_counted(Connection& connection);
// Raises the profile's count and wait to at least `failures`, so that putting
// older data back (a restore) never shortens a wait for password guesses.
void keep_at_least(Connection& connection, const std::string& user_id, const UnlockFailures& failures);

} // namespace kavri::store::unlock_failures
