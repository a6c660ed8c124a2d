#include "features/wipe/wipe_routes.h"

#include "features/wipe/local_data_wipe.h"
#include "http/api_error.h"
#include "http/response.h"

#include <string>
#include <vector>

namespace kavri::features {
namespace {

constexpr const char* confirmation_phrase = "DPDJZ EXQHP";

} // namespace

void register_wipe_routes(app::FeatureRegistry& registry) {
  auto& services = registry.services;
  registry.router.post("/admin/reset/all", [&services](const http::Request& request) {
    auto body = request.json_object_body();
    auto confirmation = body.find("confirmation");
    if (confirmation == body.end() || !confirmation->is_string() || *confirmation != confirmation_phrase) {
      throw http::bad_request(std::string("Wiping all local data needs the confirmation \"") +
                              confirmation_phrase + "\" exactly; nothing was deleted.");
    }
    auto removed_profiles = services.database.write([](store::Connection& connection) {
      std::vector<std::string> user_ids;
      auto statement = connection.prepare("SELECT user_id FROM profiles");
      while (statement.step()) {
        user_ids.push_back(statement.text(0));
      }
      wipe::delete_all_local_data(connection);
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
