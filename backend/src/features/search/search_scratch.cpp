#include "features/search/search_scratch.h"

namespace kavri::search {

SearchScratch::SearchScratch(store::Connection& connection) : m_connection(connection) {
  // The tokenizer must stay the one message_search was created with.
  m_connection.execute(
      "CREATE VIRTUAL TABLE IF NOT EXISTS temp.search_scratch USING fts5("
      "content, tokenize = 'unicode61 remove_diacritics 2');"
      "CREATE VIRTUAL TABLE IF NOT EXISTS temp.search_scratch_words "
      "USING fts5vocab(temp, search_scratch, instance);");
}

void SearchScratch::empty() { m_connection.execute("DELETE FROM temp.search_scratch"); }

std::vector<std::string> SearchScratch::words_of(std::string_view text) {
  empty();
  m_connection.prepare("INSERT INTO temp.search_scratch (rowid, content) VALUES (1, ?1)").bind(1, text).run();
  auto statement = m_connection.prepare("SELECT term FROM temp.search_scratch_words ORDER BY offset");
  std::vector<std::string> words;
  while (statement.step()) {
    words.push_back(statement.text(0));
  }
  empty();
  return words;
}

std::map<std::int64_t, std::string> SearchScratch::snippets(const std::string& match_expression,
                                                            const std::vector<std::int64_t>& message_ids) {
  empty();
  auto copy = m_connection.prepare(
      "INSERT INTO temp.search_scratch (rowid, content) SELECT id, content FROM messages WHERE id = ?1");
  for (std::int64_t id : message_ids) {
    copy.bind(1, id).run();
    copy.reset();
  }
  auto statement = m_connection.prepare(
      "SELECT rowid, snippet(search_scratch, 0, '', '', '…', 16) FROM temp.search_scratch "
      "WHERE search_scratch MATCH ?1");
  statement.bind(1, match_expression);
  std::map<std::int64_t, std::string> snippets;
  while (statement.step()) {
    snippets[statement.integer(0)] = statement.text(1);
  }
  empty();
  return snippets;
}

} // namespace kavri::search
