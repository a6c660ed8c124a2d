#pragma once

#include "app/services.h"

#include <string>

namespace kavri::runs {

// A profile's chats and runs are reachable only while it exists and is not
// locked: throws http::ApiError 422, 404 or 423 otherwise. Returns the id as
// the profile gate cleans it.
std::string ensure_profile_open(app::Services& services, const std::string& user_id);

// The detail every chat route gives for a chat that does not exist.
std::string unknown_chat_detail(const std::string& thread_id);

} // namespace kavri::runs
