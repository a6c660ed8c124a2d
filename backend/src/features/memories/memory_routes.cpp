#include "features/memories/memory_routes.h"

#include "common/text.h"
#include "features/memories/memory_store.h"
#include "http/api_error.h"
#include "http/json_fields.h"
#include "http/response.h"

#include <charconv>

namespace kavri::features {
namespace {

constexpr std::int64_t default_list_limit = 50;
constexpr std::int64_t largest_list_limit = 500;
constexpr std::size_t longest_memory_bytes = 16 * 1024;

std::string required_user_query(const http::Request& request) {
  auto user_id = request.query_value("user_id");
  if (!user_id || user_id->empty()) {
    throw http::unprocessable("user_id is required.");
  }
  return *user_id;
}

std::int64_t list_limit(const http::Request& request) {
  auto text = request.query_value("limit");
  if (!text || text->empty()) {
    return default_list_limit;
  }
  std::int64_t limit = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), limit);
  if (error != std::errc() || end != text->data() + text->size() || limit < 1 || limit > largest_list_limit) {
    throw http::unprocessable("limit must be a whole number from 1 to " + std::to_string(largest_list_limit) +
                              ".");
  }
  return limit;
}

} // namespace

void register_memory_routes(app::FeatureRegistry& registry) {
  auto& services = registry.services;

  registry.router.get("/memories", [&services](const http::Request& request) {
    std::string user_id = required_user_query(request);
    std::int64_t limit = list_limit(request);
    user_id = services.profiles.require_accessible(user_id);
    auto records = services.database.read(
        [&](store::Connection& connection) { return memories::list_memories(connection, user_id, limit); });
    nlohmann::json answer = nlohmann::json::array();
    for (const auto& record : records) {
      answer.push_back(memories::memory_json(record));
    }
    return http::json_response(answer);
  });

  registry.router.post("/memories", [&services](const http::Request& request) {
    auto body = request.json_object_body();
    std::string user_id = http::required_string(body, "user_id");
    std::string text = common::trim(http::required_string(body, "text"));
    if (text.empty()) {
      throw http::unprocessable("text must not be empty or blank.");
    }
    if (text.size() > longest_memory_bytes) {
      throw http::unprocessable("text is too long: a memory holds at most 16 KiB.");
    }
    user_id = services.profiles.require_accessible(user_id);
    auto record = services.database.write([&](store::Connection& connection) {
      return memories::add_memory(connection, user_id, text, "manual", "memory_note");
    });
    return http::json_response(memories::memory_json(record), 201);
  });

  registry.router.remove("/memories/{memory_id}", [&services](const http::Request& request) {
    std::string user_id = required_user_query(request);
    const std::string& memory_id = request.path_parameter("memory_id");
    user_id = services.profiles.require_accessible(user_id);
    bool deleted = services.database.write([&](store::Connection& connection) {
      return memories::delete_memory(connection, user_id, memory_id);
    });
    if (!deleted) {
      throw http::not_found("This profile has no memory with the id \"" + memory_id + "\".");
    }
    return http::json_response({{"deleted", true}, {"memory_id", memory_id}});
  });
}

} // namespace kavri::features
