#include "features/wipe/wipe_routes.h"

#include "http/api_error.h"
#include "http/response.h"
#include "http/router.h"
#include "store/local_data_wipe.h"
#include "store/profile_repository.h"

#include <string>
#include <vector>

namespace kavri::features {
namespace {

constexpr const char* confirmation_phrase = "DPDJZ EXQHP";

} // namespace

void register_wipe_routes(service::FeatureRegistry& registry) {
  auto& services = registry.services;
  registry.router.post("/admin/reset/all", [&services](const http::Request& request) {
    auto body = request.json_object_body();
    auto confirmation = body.find("confirmation");
    if (confirmation == body.end() || !confirmation->is_string() || *confirmation != confirmation_phrase) {
      throw http::bad_request(std::string("Wiping all local data needs the confirmation \"") +
                              confirmation_phrase + "\" exactly; nothing was deleted.");
    }
    auto removed_profiles = services.database.erase([](store::Connection& connection) {
      auto user_ids = store::profiles::all_profile_ids(connection);
      store::delete_all_local_data(connection);
      return user_ids;
    });
    // A profile created later under a wiped name must not inherit its unlock.
    for (const auto& user_id : removed_profiles) {
      services.profiles.mark_locked(user_id);
    }
    return http::json_response({{"reset", "all"}, {"ok", true}});
  });
}

} // namespace kavri::features
