#include "service/profile_gate.h"

#include "common/domain_error.h"
#include "service/profile_id.h"
#include "store/profile_repository.h"

#include <optional>
#include <utility>

namespace kavri::service {

store::profiles::ProfileRecord ProfileGate::require_profile(std::string_view raw_user_id) {
  const std::string user_id = profile_lookup_id(raw_user_id);
  auto profile = m_database.read(
      [&](store::Connection& connection) { return store::profiles::find_profile(connection, user_id); });
  if (profile) {
    return *profile;
  }
  // A name that no profile holds is answered as the create route would judge it.
  validate_profile_id(user_id);
  throw common::not_found("Profile '" + user_id + "' was not found.");
}

std::string ProfileGate::require_accessible(std::string_view raw_user_id) {
  auto profile = require_profile(raw_user_id);
  if (is_locked(profile.user_id, profile.password_hash.has_value())) {
    throw common::locked("Profile '" + profile.user_id + "' is locked. Unlock it with its password first.");
  }
  return std::move(profile.user_id);
}

bool ProfileGate::is_unlocked(const std::string& user_id) const {
  std::lock_guard lock(m_mutex);
  return m_unlocked.contains(user_id);
}

void ProfileGate::mark_unlocked(const std::string& user_id) {
  std::lock_guard lock(m_mutex);
  m_unlocked.insert(user_id);
}

void ProfileGate::mark_locked(const std::string& user_id) {
  std::lock_guard lock(m_mutex);
  m_unlocked.erase(user_id);
}

bool ProfileGate::is_locked(const std::string& user_id, bool password_protected) const {
  return password_protected && !is_unlocked(user_id);
}

void ProfileGate::lock_all() {
  std::lock_guard lock(m_mutex);
  m_unlocked.clear();
}

} // namespace kavri::service
