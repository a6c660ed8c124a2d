#pragma once

#include "store/database.h"
#include "store/profile_repository.h"

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace kavri::service {

// Who may touch a profile's data. Unlocking lasts for the life of this
// process: a password-protected profile starts locked after every launch.
class ProfileGate {
public:
  explicit ProfileGate(store::Database& database) : m_database(database) {}

  // The stored profile the (trimmed) id names, whatever rule its id was made
  // under. An id that names none is answered 422 when no new profile could
  // take it, else 404.
  store::profiles::ProfileRecord require_profile(std::string_view raw_user_id);
  // For every route that reads or writes a profile's chats, runs, memories or
  // search: require_profile, then refuses a locked profile (423). Returns the
  // stored id.
  std::string require_accessible(std::string_view raw_user_id);

  bool is_unlocked(const std::string& user_id) const;
  void mark_unlocked(const std::string& user_id);
  void mark_locked(const std::string& user_id);
  // Every protected profile needs its password again, as after a launch.
  void lock_all();
  // Locked state for a stored profile: protected and not unlocked now.
  bool is_locked(const std::string& user_id, bool password_protected) const;

private:
  store::Database& m_database;
  mutable std::mutex m_mutex;
  std::set<std::string> m_unlocked;
};

} // namespace kavri::service
