#include "runs/profile_gate.h"

#include "features/profiles/profile_gate.h"

namespace kavri::runs {

std::string ensure_profile_open(app::Services& services, const std::string& user_id) {
  return services.profiles.require_accessible(user_id);
}

std::string unknown_chat_detail(const std::string& thread_id) { return "Chat '" + thread_id + "' was not found."; }

} // namespace kavri::runs
