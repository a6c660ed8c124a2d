#include "features/profiles/unlock_attempts.h"

#include "features/profiles/unlock_backoff.h"
#include "store/unlock_failure_repository.h"

#include <algorithm>

namespace kavri::features {

namespace {

using std::chrono::milliseconds;

std::int64_t milliseconds_since_epoch(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<milliseconds>(time.time_since_epoch()).count();
}

} // namespace

UnlockVerdict UnlockAttempts::attempt(const std::string& user_id,
                                      const std::function<bool()>& password_matches) {
  namespace unlock_failures = store::unlock_failures;
  std::lock_guard turn(turn_of(user_id));
  const auto failures = m_database.read(
      [&](store::Connection& connection) { return unlock_failures::read(connection, user_id); });
  const std::int64_t now = milliseconds_since_epoch(m_clock());
  if (now < failures.retry_at_milliseconds) {
    // A clock set back must not stretch the wait beyond its longest.
    const milliseconds left{std::min<std::int64_t>(failures.retry_at_milliseconds - now,
                                                   milliseconds(longest_unlock_wait).count())};
    return {UnlockVerdict::Outcome::must_wait, std::chrono::ceil<std::chrono::seconds>(left)};
  }
  if (password_matches()) {
    if (failures.count != 0) {
      m_database.write([&](store::Connection& connection) { unlock_failures::clear(connection, user_id); });
    }
    return {UnlockVerdict::Outcome::accepted, std::chrono::seconds{0}};
  }
  const int count = failures.count + 1;
  const std::chrono::seconds wait = unlock_wait_after(count);
  m_database.write([&](store::Connection& connection) {
    unlock_failures::record(connection, user_id, {count, now + milliseconds(wait).count()});
  });
  return {UnlockVerdict::Outcome::wrong_password, wait};
}

std::mutex& UnlockAttempts::turn_of(const std::string& user_id) {
  std::lock_guard lock(m_turns_mutex);
  auto& turn = m_turns[user_id];
  if (!turn) {
    turn = std::make_unique<std::mutex>();
  }
  return *turn;
}

} // namespace kavri::features
