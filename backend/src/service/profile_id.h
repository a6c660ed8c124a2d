#pragma once

#include <string>
#include <string_view>

namespace kavri::service {

constexpr std::size_t profile_id_max_length = 64;

// The rule for a new profile's id. Trims the id and checks it: not empty, at
// most 64 characters, valid UTF-8, no control characters, no invisible or
// direction-changing characters and no noncharacters (so one name cannot pass
// for another on screen). Throws an invalid DomainError naming user_id
// otherwise.
std::string validate_profile_id(std::string_view raw_user_id);

// The id to look a stored profile up by: trimmed, not empty, valid UTF-8.
// Profiles made under an earlier, looser rule must stay reachable, so only a
// name that is not stored is held to validate_profile_id (see ProfileGate).
std::string profile_lookup_id(std::string_view raw_user_id);

} // namespace kavri::service
