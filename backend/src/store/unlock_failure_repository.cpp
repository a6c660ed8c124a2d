#include "store/unlock_failure_repository.h"

namespace kavri::store::unlock_failures {

UnlockFailures read(Connection& connection, const std::string& user_id) {
  auto statement =
      connection.prepare("SELECT failed_unlocks, unlock_retry_at FROM profiles WHERE user_id = ?1");
  statement.bind(1, user_id);
  if (!statement.step()) {
    return {};
  }
  return {static_cast<int>(statement.integer(0)), statement.integer(1)};
}

void record(Connection& connection, const std::string& user_id, const UnlockFailures& failures) {
  connection.prepare("UPDATE profiles SET failed_unlocks = ?1, unlock_retry_at = ?2 WHERE user_id = ?3")
      .bind(1, failures.count)
      .bind(2, failures.retry_at_milliseconds)
      .bind(3, user_id)
      .run();
}

void clear(Connection& connection, const std::string& user_id) { record(connection, user_id, {}); }

} // namespace kavri::store::unlock_failures
