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
  std::string sql = terms.has_words
                        ? "SELECT t.thread_id, t.title, t.vude_model, t.updated_at FROM thread_title_search "
                          "JOIN threads t ON t.id = thread_title_search.rowid "
                          "WHERE thread_title_search MATCH ?1 AND t.user_id = ?2 AND " +
                              scope_condition(scope) + " ORDER BY thread_title_search.rank LIMIT ?4"
                        : "SELECT t.thread_id, t.title, t.vude_model, t.updated_at FROM threads t "
                          "WHERE instr(t.title, ?1) > 0 AND t.user_id = ?2 AND " +
                              scope_condition(scope) + " ORDER BY t.updated_at DESC LIMIT ?4";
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

// Every plan is forced with CROSS JOIN, so that a common word never makes
// SQLite rank every match in the profile. The open chat: the index is read
// once, within the rowid range of the chat's messages, and hits come in chat
// order. The other chats: the index is walked newest first and stops at the
// limit. Substring searches scan the messages the same two ways.
std::string message_query(const SearchTerms& terms, Scope scope) {
  std::string columns = "SELECT t.thread_id, t.title, t.vude_model, t.updated_at, m.role, m.position, ";
  std::string filters =
      std::string(" AND t.user_id = ?2 AND ") + scope_condition(scope) + " AND " + conversation_messages_only;
  if (!terms.has_words) {
    if (scope == Scope::CurrentThread) {
      return columns + "m.content FROM threads t CROSS JOIN messages m ON m.thread_ref = t.id " +
             "WHERE instr(m.content, ?1) > 0" + filters + " ORDER BY m.position LIMIT ?4";
    }
    return columns + "m.content FROM messages m CROSS JOIN threads t ON t.id = m.thread_ref " +
           "WHERE instr(m.content, ?1) > 0" + filters + " ORDER BY m.id DESC LIMIT ?4";
  }
  columns += "snippet(message_search, 0, '', '', '…', 16) ";
  std::string from =
      "FROM message_search CROSS JOIN messages m ON m.id = message_search.rowid "
      "CROSS JOIN threads t ON t.id = m.thread_ref WHERE message_search MATCH ?1";
  if (scope == Scope::CurrentThread) {
    return columns + from + " AND message_search.rowid BETWEEN ?5 AND ?6" + filters +
           " ORDER BY m.position LIMIT ?4";
  }
  return columns + from + filters + " ORDER BY message_search.rowid DESC LIMIT ?4";
}

struct RowidRange {
  std::int64_t first = 0;
  std::int64_t last = -1;
};

RowidRange message_range_of_current_thread(store::Connection& connection, const SearchRequest& request) {
  auto statement = connection.prepare(
      "SELECT min(m.id), max(m.id) FROM threads t JOIN messages m ON m.thread_ref = t.id "
      "WHERE t.user_id = ?1 AND t.thread_id = ?2");
  statement.bind(1, request.user_id).bind(2, request.current_thread_id.value_or(""));
  if (!statement.step() || statement.is_null(0)) {
    return {};
  }
  return {statement.integer(0), statement.integer(1)};
}

std::vector<SearchHit> message_hits(store::Connection& connection, const SearchTerms& terms,
                                    const SearchRequest& request, Scope scope, std::int64_t limit) {
  auto statement = connection.prepare(message_query(terms, scope));
  bind_common(statement, terms.has_words ? terms.match_expression : terms.plain_text, request, limit);
  if (terms.has_words && scope == Scope::CurrentThread) {
    RowidRange range = message_range_of_current_thread(connection, request);
    statement.bind(5, range.first).bind(6, range.last);
  }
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
    hits.insert(hits.end(), std::make_move_iterator(messages.begin()),
                std::make_move_iterator(messages.end()));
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

} // namespace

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

} // namespace kavri::search
