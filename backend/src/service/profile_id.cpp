#include "service/profile_id.h"

#include "common/domain_error.h"
#include "common/invisible_characters.h"
#include "common/text.h"

namespace kavri::service {

std::string profile_lookup_id(std::string_view raw_user_id) {
  std::string user_id = common::trim(raw_user_id);
  if (user_id.empty()) {
    throw common::invalid("Field 'user_id' must not be empty.");
  }
  if (!common::is_valid_utf8(user_id)) {
    throw common::invalid("Field 'user_id' must be valid UTF-8 text.");
  }
  return user_id;
}

std::string validate_profile_id(std::string_view raw_user_id) {
  std::string user_id = profile_lookup_id(raw_user_id);
  if (common::has_control_characters(user_id)) {
    throw common::invalid("Field 'user_id' must not contain control characters.");
  }
  if (const auto invisible = common::first_invisible_character(user_id)) {
    throw common::invalid(
        "Field 'user_id' must not contain invisible or direction-changing characters or "
        "noncharacters (it holds " +
        common::code_point_name(*invisible) + ").");
  }
  if (common::code_point_count(user_id) > profile_id_max_length) {
    throw common::invalid("Field 'user_id' must be at most " + std::to_string(profile_id_max_length) +
                          " characters long.");
  }
  return user_id;
}

} // namespace kavri::service
