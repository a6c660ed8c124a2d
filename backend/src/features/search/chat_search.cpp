#include "features/search/chat_search.h"

#include "features/search/search_terms.h"

namespace kavri::search {
namespace {

enum class Scope { CurrentThread, OtherThreads };

constexpr std::size_t substring_snippet_width = 96;

// Fixed SQL fragments only; everything the user sent is bound as a value.
std::string scope_condition(Scope scope) {
  return scope == Scope::CurrentThread ? "t.thread_id = ?3" : "(?3 IS NULL OR t.thread_id <> ?3)";
}

const char* conversation_messages_only = "m.role IN ('user', 'assistant') AND m.kind IS NULL";

void bind_common(store::Statement& statement, const std::string& needle, const SearchRequest& request,
                 std::int64_t limit) {
  statement.bind(1, needle).bind(2, request.user_id).bind(4, limit);
  if (request.current_thread_id) {
    statement.bind(3, *request.current_thread_id);
  } else {
    statement.bind(3, nullptr);
  }
}

SearchHit thread_part(store::Statement& statement) {
  SearchHit hit;
  hit.thread_id = statement.text(0);
  hit.thread_title = statement.text(1);
  hit.vude_model = statement.text(2);
  hit.updated_at = statement.text(3);
  return hit;
}

std::vector<SearchHit> title_hits(store::Connection& connection, const SearchTerms& terms,
                                  const SearchRequest& request, Scope scope) {
  std::string sql =
      terms.has_words
          ? "SELECT t.thread_id, t.title, t.vude_model, t.updated_at FROM thread_title_search "
            "JOIN threads t ON t.id = thread_title_search.rowid "
            "WHERE thread_title_search MATCH ?1 AND t.user_id = ?2 AND " + scope_condition(scope) +
                " ORDER BY thread_title_search.rank LIMIT ?4"
          : "SELECT t.thread_id, t.title, t.vude_model, t.updated_at FROM threads t "
            "WHERE instr(t.title, ?1) > 0 AND t.user_id = ?2 AND " + scope_condition(scope) +
                " ORDER BY t.updated_at DESC LIMIT ?4";
  auto statement = connection.prepare(sql);
  bind_common(statement, terms.has_words ? terms.match_expression : terms.plain_text, request, request.limit);
  std::vector<SearchHit> hits;
  while (statement.step()) {
    SearchHit hit = thread_part(statement);
    hit.match_type = "thread";
    hit.snippet = hit.thread_title;
    hits.push_back(std::move(hit));
  }
  return hits;
}

std::vector<SearchHit> message_hits(store::Connection& connection, const SearchTerms& terms,
                                    const SearchRequest& request, Scope scope, std::int64_t limit) {
  std::string sql =
      terms.has_words
          ? "SELECT t.thread_id, t.title, t.vude_model, t.updated_at, m.role, m.position, "
            "snippet(message_search, 0, '', '', '…', 16) FROM message_search "
            "JOIN messages m ON m.id = message_search.rowid JOIN threads t ON t.id = m.thread_ref "
            "WHERE message_search MATCH ?1 AND t.user_id = ?2 AND " + scope_condition(scope) + " AND " +
                conversation_messages_only + " ORDER BY message_search.rank LIMIT ?4"
          : "SELECT t.thread_id, t.title, t.vude_model, t.updated_at, m.role, m.position, m.content "
            "FROM messages m JOIN threads t ON t.id = m.thread_ref "
            "WHERE instr(m.content, ?1) > 0 AND t.user_id = ?2 AND " + scope_condition(scope) + " AND " +
                conversation_messages_only + " ORDER BY t.updated_at DESC, m.position LIMIT ?4";
  auto statement = connection.prepare(sql);
  bind_common(statement, terms.has_words ? terms.match_expression : terms.plain_text, request, limit);
  std::vector<SearchHit> hits;
  while (statement.step()) {
    SearchHit hit = thread_part(statement);
    hit.match_type = "message";
    hit.role = statement.text(4);
    hit.history_index = statement.integer(5);
    if (terms.has_words) {
      hit.snippet = statement.text(6);
    } else {
      std::string content = statement.text(6);
      hit.snippet = snippet_around(content, content.find(terms.plain_text), terms.plain_text.size(),
                                   substring_snippet_width);
    }
    hits.push_back(std::move(hit));
  }
  return hits;
}

std::vector<SearchHit> search_scope(store::Connection& connection, const SearchTerms& terms,
                                    const SearchRequest& request, Scope scope) {
  std::vector<SearchHit> hits = title_hits(connection, terms, request, scope);
  auto remaining = request.limit - static_cast<std::int64_t>(hits.size());
  if (remaining > 0) {
    auto messages = message_hits(connection, terms, request, scope, remaining);
    hits.insert(hits.end(), std::make_move_iterator(messages.begin()), std::make_move_iterator(messages.end()));
  }
  return hits;
}

nlohmann::json hit_json(const SearchHit& hit) {
  return {
      {"thread_id", hit.thread_id},
      {"thread_title", hit.thread_title},
      {"vude_model", hit.vude_model},
      {"updated_at", hit.updated_at},
      {"match_type", hit.match_type},
      {"role", hit.role},
      {"snippet", hit.snippet},
      {"history_index", hit.history_index ? nlohmann::json(*hit.history_index) : nlohmann::json(nullptr)},
  };
}

}  // namespace

SearchAnswer search_chats(store::Connection& connection, const SearchRequest& request) {
  SearchTerms terms = search_terms_for(request.query);
  SearchAnswer answer;
  if (terms.plain_text.empty() || request.limit <= 0) {
    return answer;
  }
  if (request.current_thread_id) {
    answer.current_thread_results = search_scope(connection, terms, request, Scope::CurrentThread);
  }
  answer.other_thread_results = search_scope(connection, terms, request, Scope::OtherThreads);
  return answer;
}

nlohmann::json search_answer_json(const SearchAnswer& answer) {
  nlohmann::json current = nlohmann::json::array();
  for (const auto& hit : answer.current_thread_results) {
    current.push_back(hit_json(hit));
  }
  nlohmann::json other = nlohmann::json::array();
  for (const auto& hit : answer.other_thread_results) {
    other.push_back(hit_json(hit));
  }
  return {{"current_thread_results", current}, {"other_thread_results", other}};
}

}  // namespace kavri::search
