#pragma once

#include "store/database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavri::search {

struct SearchHit {
  std::string thread_id;
  std::string thread_title;
  std::string vude_model;
  std::string updated_at;
  // "thread" for a match on the chat's title, "message" for one in a message.
  std::string match_type;
  std::string role;
  std::string snippet;
  std::optional<std::int64_t> history_index;
};

struct SearchRequest {
  std::string user_id;
  std::string query;
  std::int64_t limit = 8;
  std::optional<std::string> current_thread_id;
};

struct SearchAnswer {
  std::vector<SearchHit> current_thread_results;
  std::vector<SearchHit> other_thread_results;
};

// Title hits first (best match first), then message hits: in chat order for
// the open chat, newest first for the others. Each list holds at most `limit`.
SearchAnswer search_chats(store::Connection& connection, const SearchRequest& request);

nlohmann::json search_answer_json(const SearchAnswer& answer);

} // namespace kavri::search
