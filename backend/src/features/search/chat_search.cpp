#include "features/search/chat_search.h"

#include "common/text.h"
#include "features/search/prefix_expansion.h"
#include "features/search/search_scratch.h"
#include "features/search/search_terms.h"
#include "store/symbol_words.h"

#include <algorithm>
#include <optional>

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

// Whether some chat title holds every punctuation character of the text.
// When none does, no title can hold the text and the titles are not read.
bool some_title_holds_symbols(store::Connection& connection, const std::string& symbol_expression) {
  auto statement = connection.prepare(
      "SELECT 1 FROM thread_title_symbol_search WHERE thread_title_symbol_search MATCH ?1 LIMIT 1");
  statement.bind(1, symbol_expression);
  return statement.step();
}

std::vector<SearchHit> title_hits(store::Connection& connection, const SearchTerms& terms,
                                  const SearchRequest& request, Scope scope) {
  if (!terms.has_words && !terms.symbol_expression.empty() &&
      !some_title_holds_symbols(connection, terms.symbol_expression)) {
    return {};
  }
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

// How the messages are read: by the word index for text with words; by the
// symbol index, then checking each candidate for the text, for text of
// punctuation; by reading every message for anything else.
enum class MessageIndex { Words, Symbols, None };

MessageIndex message_index_for(const SearchTerms& terms) {
  if (terms.has_words) {
    return MessageIndex::Words;
  }
  return terms.symbol_expression.empty() ? MessageIndex::None : MessageIndex::Symbols;
}

// Every plan is forced with CROSS JOIN, so that a common word never makes
// SQLite rank every match in the profile. The open chat: the index is read
// within each run of the chat's message ids, and hits come in chat order. The other chats: the index is
// walked newest first and stops at the limit. Snippets of words are cut afterwards, only for the hits
// returned.
std::string message_query(MessageIndex index, Scope scope) {
  std::string columns = "SELECT t.thread_id, t.title, t.vude_model, t.updated_at, m.role, m.position, m.id";
  std::string filters =
      std::string(" AND t.user_id = ?2 AND ") + scope_condition(scope) + " AND " + conversation_messages_only;
  if (index == MessageIndex::None) {
    if (scope == Scope::CurrentThread) {
      return columns + ", m.content FROM threads t CROSS JOIN messages m ON m.thread_ref = t.id " +
             "WHERE instr(m.content, ?1) > 0" + filters + " ORDER BY m.position LIMIT ?4";
    }
    return columns + ", m.content FROM messages m CROSS JOIN threads t ON t.id = m.thread_ref " +
           "WHERE instr(m.content, ?1) > 0" + filters + " ORDER BY m.id DESC LIMIT ?4";
  }
  std::string table = index == MessageIndex::Words ? "message_search" : "message_symbol_search";
  std::string from = " FROM " + table + " CROSS JOIN messages m ON m.id = " + table +
                     ".rowid CROSS JOIN threads t ON t.id = m.thread_ref WHERE " + table + " MATCH " +
                     (index == MessageIndex::Words ? "?1" : "?7 AND instr(m.content, ?1) > 0");
  if (index == MessageIndex::Symbols) {
    columns += ", m.content";
  }
  if (scope == Scope::CurrentThread) {
    return columns + from + " AND " + table + ".rowid BETWEEN ?5 AND ?6" + filters +
           " ORDER BY m.position LIMIT ?4";
  }
  return columns + from + filters + " ORDER BY " + table + ".rowid DESC LIMIT ?4";
}

struct RowidRange {
  std::int64_t first = 0;
  std::int64_t last = -1;
};

// A chat written one day and continued a month later has its message ids in
// two runs, with every other chat's messages of that month between them. The
// index is read run by run, so those are never walked; a gap of a few ids is
// cheaper to read through than to open one more run for.
constexpr std::int64_t largest_gap_read_through = 256;

std::vector<RowidRange> message_runs_of_current_thread(store::Connection& connection,
                                                       const SearchRequest& request) {
  auto statement = connection.prepare(
      "SELECT m.id FROM threads t JOIN messages m ON m.thread_ref = t.id "
      "WHERE t.user_id = ?1 AND t.thread_id = ?2 ORDER BY m.id");
  statement.bind(1, request.user_id).bind(2, request.current_thread_id.value_or(""));
  std::vector<RowidRange> runs;
  while (statement.step()) {
    const std::int64_t id = statement.integer(0);
    if (runs.empty() || id - runs.back().last > largest_gap_read_through) {
      runs.push_back({id, id});
    } else {
      runs.back().last = id;
    }
  }
  return runs;
}

// A message hit and the message it came from, whose snippet may still be due.
struct MessageHit {
  SearchHit hit;
  std::int64_t message_id = 0;
};

std::vector<MessageHit> read_message_hits(store::Statement& statement, MessageIndex index,
                                          const SearchTerms& terms) {
  std::vector<MessageHit> hits;
  while (statement.step()) {
    MessageHit found{thread_part(statement), statement.integer(6)};
    found.hit.match_type = "message";
    found.hit.role = statement.text(4);
    found.hit.history_index = statement.integer(5);
    if (index != MessageIndex::Words) {
      std::string content = statement.text(7);
      found.hit.snippet = snippet_around(content, content.find(terms.plain_text), terms.plain_text.size(),
                                         substring_snippet_width);
    }
    hits.push_back(std::move(found));
  }
  return hits;
}

std::vector<MessageHit> message_hits(store::Connection& connection, const SearchTerms& terms,
                                     const std::string& row_finding_expression, const SearchRequest& request,
                                     Scope scope, std::int64_t limit) {
  const MessageIndex index = message_index_for(terms);
  auto statement = connection.prepare(message_query(index, scope));
  auto bind = [&](const RowidRange* run) {
    bind_common(statement, index == MessageIndex::Words ? row_finding_expression : terms.plain_text, request,
                limit);
    if (run != nullptr) {
      statement.bind(5, run->first).bind(6, run->last);
    }
    if (index == MessageIndex::Symbols) {
      statement.bind(7, terms.symbol_expression);
    }
  };
  if (index == MessageIndex::None || scope == Scope::OtherThreads) {
    bind(nullptr);
    return read_message_hits(statement, index, terms);
  }
  // Each run gives its first hits in chat order; the chat's first are among them.
  std::vector<MessageHit> hits;
  for (const RowidRange& run : message_runs_of_current_thread(connection, request)) {
    bind(&run);
    auto found = read_message_hits(statement, index, terms);
    statement.reset();
    hits.insert(hits.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  std::sort(hits.begin(), hits.end(), [](const MessageHit& left, const MessageHit& right) {
    return *left.hit.history_index < *right.hit.history_index;
  });
  if (static_cast<std::int64_t>(hits.size()) > limit) {
    hits.resize(static_cast<std::size_t>(limit));
  }
  return hits;
}

// The hits of one scope: title hits, then message hits up to the limit.
struct ScopeHits {
  std::vector<SearchHit> titles;
  std::vector<MessageHit> messages;
};

ScopeHits search_scope(store::Connection& connection, const SearchTerms& terms,
                       const std::string& row_finding_expression, const SearchRequest& request, Scope scope) {
  ScopeHits hits;
  hits.titles = title_hits(connection, terms, request, scope);
  auto remaining = request.limit - static_cast<std::int64_t>(hits.titles.size());
  if (remaining > 0) {
    hits.messages = message_hits(connection, terms, row_finding_expression, request, scope, remaining);
  }
  return hits;
}

void add_snippets(SearchScratch& scratch, const std::string& match_expression,
                  std::vector<ScopeHits*> scopes) {
  std::vector<std::int64_t> message_ids;
  for (const ScopeHits* scope : scopes) {
    for (const MessageHit& found : scope->messages) {
      message_ids.push_back(found.message_id);
    }
  }
  if (message_ids.empty()) {
    return;
  }
  auto snippets = scratch.snippets(match_expression, message_ids);
  for (ScopeHits* scope : scopes) {
    for (MessageHit& found : scope->messages) {
      found.hit.snippet = snippets[found.message_id];
    }
  }
}

std::vector<SearchHit> answer_list(ScopeHits hits) {
  std::vector<SearchHit> list = std::move(hits.titles);
  for (MessageHit& found : hits.messages) {
    list.push_back(std::move(found.hit));
  }
  return list;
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
  SearchTerms terms =
      search_terms_for(request.query, store::read_symbols(connection, common::trim(request.query)));
  SearchAnswer answer;
  if (terms.plain_text.empty() || request.limit <= 0) {
    return answer;
  }
  std::optional<SearchScratch> scratch;
  std::string row_finding = terms.match_expression;
  if (terms.has_words) {
    scratch.emplace(connection);
    row_finding = row_finding_expression(connection, *scratch, terms);
  }
  ScopeHits current;
  if (request.current_thread_id) {
    current = search_scope(connection, terms, row_finding, request, Scope::CurrentThread);
  }
  ScopeHits others = search_scope(connection, terms, row_finding, request, Scope::OtherThreads);
  if (scratch) {
    add_snippets(*scratch, terms.match_expression, {&current, &others});
  }
  answer.current_thread_results = answer_list(std::move(current));
  answer.other_thread_results = answer_list(std::move(others));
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
