#include "features/search/search_routes.h"

#include "common/text.h"
#include "features/search/chat_search.h"
#include "http/api_error.h"
#include "http/response.h"

#include <charconv>

namespace kavri::features {
namespace {

constexpr std::int64_t default_limit = 8;
constexpr std::int64_t largest_limit = 100;
// Far beyond anything typed into the palette; keeps one request from asking
// the index for thousands of terms.
constexpr std::size_t longest_query_bytes = 1000;

std::int64_t limit_of(const http::Request& request) {
  auto text = request.query_value("limit");
  if (!text || text->empty()) {
    return default_limit;
  }
  std::int64_t limit = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), limit);
  if (error != std::errc() || end != text->data() + text->size() || limit < 1 || limit > largest_limit) {
    throw http::unprocessable("limit must be a whole number from 1 to " + std::to_string(largest_limit) +
                              ".");
  }
  return limit;
}

} // namespace

void register_search_routes(app::FeatureRegistry& registry) {
  auto& services = registry.services;
  registry.router.get("/search", [&services](const http::Request& request) {
    search::SearchRequest search_request;
    auto user_id = request.query_value("user_id");
    if (!user_id || user_id->empty()) {
      throw http::unprocessable("user_id is required.");
    }
    search_request.user_id = *user_id;
    search_request.query = request.query_value("q").value_or("");
    if (search_request.query.size() > longest_query_bytes) {
      throw http::unprocessable("q is too long: at most 1000 bytes.");
    }
    if (!common::is_valid_utf8(search_request.query)) {
      throw http::unprocessable("q must be UTF-8 text.");
    }
    search_request.limit = limit_of(request);
    if (auto current = request.query_value("current_thread_id"); current && !current->empty()) {
      search_request.current_thread_id = *current;
    }
    search_request.user_id = services.profiles.require_accessible(search_request.user_id);
    auto answer = services.database.read(
        [&](store::Connection& connection) { return search::search_chats(connection, search_request); });
    return http::json_response(search::search_answer_json(answer));
  });
}

} // namespace kavri::features
