#pragma once

#include "store/database.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kavri::features {

struct UnlockVerdict {
  enum class Outcome { accepted, wrong_password, must_wait };
  Outcome outcome = Outcome::accepted;
  // After a wrong password, the wait it began (zero while attempts are still
  // free); when the profile must wait, the time left.
  std::chrono::seconds wait{0};
};

// Bounds password guessing per profile: after repeated wrong passwords no
// attempt is checked until a wait, doubling with each failure, has passed
// (see unlock_backoff.h). The count and the end of the wait are stored with
// the profile, so a restart does not reset them; a right password does.
class UnlockAttempts {
public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  explicit UnlockAttempts(store::Database& database, Clock clock = &std::chrono::system_clock::now)
      : m_database(database), m_clock(std::move(clock)) {}

  // One attempt on a stored, password-protected profile; `password_matches`
  // runs the (slow) check and is not called while the profile must wait.
  // Attempts on one profile are taken one at a time, so parallel guesses
  // cannot all pass the wait before the first failure is counted.
  UnlockVerdict attempt(const std::string& user_id, const std::function<bool()>& password_matches);

private:
  std::mutex& turn_of(const std::string& user_id);

  store::Database& m_database;
  Clock m_clock;
  std::mutex m_turns_mutex;
  // One entry per profile ever tried, so bounded by the stored profiles.
  std::map<std::string, std::unique_ptr<std::mutex>> m_turns;
};

} // namespace kavri::features
