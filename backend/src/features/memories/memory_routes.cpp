#include "features/memories/memory_routes.h"

#include "common/domain_error.h"
#include "common/text.h"
#include "http/json_fields.h"
#include "http/query_parameters.h"
#include "http/response.h"
#include "http/router.h"
#include "store/memory_repository.h"

namespace kavri::features {
namespace {

constexpr std::int64_t default_list_limit = 50;
constexpr std::int64_t largest_list_limit = 500;
constexpr std::size_t longest_memory_bytes = 16 * 1024;

} // namespace

void register_memory_routes(service::FeatureRegistry& registry) {
  auto& services = registry.services;

  registry.router.get("/memories", [&services](const http::Request& request) {
    std::string user_id = http::required_user_id(request);
    std::int64_t limit = http::bounded_limit(request, default_list_limit, largest_list_limit);
    user_id = services.profiles.require_accessible(user_id);
    auto records = services.database.read([&](store::Connection& connection) {
      return store::memories::list_memories(connection, user_id, limit);
    });
    nlohmann::json answer = nlohmann::json::array();
    for (const auto& record : records) {
      answer.push_back(store::memories::memory_json(record));
    }
    return http::json_response(answer);
  });

  registry.router.post("/memories", [&services](const http::Request& request) {
    auto body = request.json_object_body();
    std::string user_id = http::required_string(body, "user_id");
    std::string text = common::trim(http::required_string(body, "text"));
    if (text.empty()) {
      throw common::invalid("text must not be empty or blank.");
    }
    if (text.size() > longest_memory_bytes) {
      throw common::invalid("text is too long: a memory holds at most 16 KiB.");
    }
    user_id = services.profiles.require_accessible(user_id);
    auto record = services.database.write([&](store::Connection& connection) {
      return store::memories::add_memory(connection, user_id, text, "manual", "memory_note");
    });
    return http::json_response(store::memories::memory_json(record), 201);
  });

  registry.router.remove("/memories/{memory_id}", [&services](const http::Request& request) {
    std::string user_id = http::required_user_id(request);
    const std::string& memory_id = request.path_parameter("memory_id");
    user_id = services.profiles.require_accessible(user_id);
    bool deleted = services.database.erase([&](store::Connection& connection) {
      return store::memories::delete_memory(connection, user_id, memory_id);
    });
    if (!deleted) {
      throw common::not_found("This profile has no memory with the id \"" + memory_id + "\".");
    }
    return http::json_response({{"deleted", true}, {"memory_id", memory_id}});
  });
}

} // namespace kavri::features
