#include "features/profiles/profile_gate.h"

#include "features/profiles/profile_id.h"
#include "http/api_error.h"

#include <optional>

namespace kavri::features {

std::string ProfileGate::require_accessible(std::string_view raw_user_id) {
  std::string user_id = validate_profile_id(raw_user_id);
  const auto password_protected = m_database.read([&](store::Connection& connection) {
    auto statement = connection.prepare("SELECT password_hash IS NOT NULL FROM profiles WHERE user_id = ?1");
    statement.bind(1, user_id);
    return statement.step() ? std::optional<bool>(statement.integer(0) != 0) : std::nullopt;
  });
  if (!password_protected) {
    throw http::not_found("Profile '" + user_id + "' was not found.");
  }
  if (is_locked(user_id, *password_protected)) {
    throw http::ApiError(423, "Profile '" + user_id + "' is locked. Unlock it with its password first.");
  }
  return user_id;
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

} // namespace kavri::features
