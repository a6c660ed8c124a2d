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

std::map<std::string, UnlockFailures> all_counted(Connection& connection) {
  auto statement = connection.prepare(
      "SELECT user_id, failed_unlocks, unlock_retry_at FROM profiles "
      "WHERE failed_unlocks > 0 OR unlock_retry_at > 0");
  std::map<std::string, UnlockFailures> counted;
  while (statement.step()) {
    counted[statement.text(0)] = {static_cast<int>(statement.integer(1)), statement.integer(2)};
  }
  return counted;
}

void keep_at_least(Connection& connection, const std::string& user_id, const UnlockFailures& failures) {
  connection
      .prepare(
          "UPDATE profiles SET failed_unlocks = max(failed_unlocks, ?1), "
          "unlock_retry_at = max(unlock_retry_at, ?2) WHERE user_id = ?3")
      .bind(1, failures.count)
      .bind(2, failures.retry_at_milliseconds)
      .bind(3, user_id)
      .run();
}

} // namespace kavri::store::unlock_failures
