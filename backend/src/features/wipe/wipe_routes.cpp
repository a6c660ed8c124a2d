#include "features/wipe/wipe_routes.h"

#include "features/wipe/local_data_wipe.h"
#include "http/api_error.h"
#include "http/response.h"

namespace kavri::features {
namespace {

constexpr const char* confirmation_phrase = "DPDJZ EXQHP";

}  // namespace

void register_wipe_routes(app::FeatureRegistry& registry) {
  auto& services = registry.services;
  registry.router.post("/admin/reset/all", [&services](const http::Request& request) {
    auto body = request.json_object_body();
    auto confirmation = body.find("confirmation");
    if (confirmation == body.end() || !confirmation->is_string() || *confirmation != confirmation_phrase) {
      throw http::bad_request(std::string("Wiping all local data needs the confirmation \"") + confirmation_phrase +
                              "\" exactly; nothing was deleted.");
    }
    services.database.write([](store::Connection& connection) { wipe::delete_all_local_data(connection); });
    return http::json_response({{"reset", "all"}, {"ok", true}});
  });
}

}  // namespace kavri::features
