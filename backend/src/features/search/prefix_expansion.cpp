#include "features/search/prefix_expansion.h"

#include "common/text.h"

#include <optional>
#include <vector>

namespace kavri::search {
namespace {

// Past this many words the OR costs more than it saves.
constexpr std::size_t most_expanded_words = 64;

std::size_t character_count(const std::string& text) {
  std::size_t count = 0;
  for (char character : text) {
    count += (static_cast<unsigned char>(character) & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

// The message index keeps prefix indexes of 1, 2 and 3 characters (migration
// 033): FTS5 walks those lazily already.
bool has_own_prefix_index(const std::string& word) { return character_count(word) <= 3; }

// The words of the index that start with `prefix`, itself included when the
// index holds it; nothing when there are more than `most_expanded_words`.
// Each step asks for the first word at or after a bound and reads one of its
// rows; the bound after a word is the word and a blank, which sorts before
// every longer word that starts with it, so no word's rows are walked.
std::optional<std::vector<std::string>> index_words_starting_with(store::Connection& connection,
                                                                  const std::string& prefix) {
  connection.execute(
      "CREATE VIRTUAL TABLE IF NOT EXISTS temp.message_search_words "
      "USING fts5vocab(main, message_search, instance)");
  auto next_word = connection.prepare("SELECT term FROM temp.message_search_words WHERE term >= ?1 LIMIT 1");
  std::vector<std::string> words;
  std::string bound = prefix;
  while (true) {
    next_word.bind(1, bound);
    std::optional<std::string> word;
    if (next_word.step()) {
      word = next_word.text(0);
    }
    next_word.reset();
    if (!word || word->compare(0, prefix.size(), prefix) != 0) {
      return words;
    }
    if (words.size() == most_expanded_words) {
      return std::nullopt;
    }
    words.push_back(*word);
    bound = *word + " ";
  }
}

} // namespace

std::string row_finding_expression(store::Connection& connection, SearchScratch& scratch,
                                   const SearchTerms& terms) {
  std::vector<std::string> piece_words = scratch.words_of(terms.last_piece);
  if (piece_words.empty() || has_own_prefix_index(piece_words.back())) {
    return terms.match_expression;
  }
  auto completions = index_words_starting_with(connection, piece_words.back());
  if (!completions) {
    return terms.match_expression;
  }
  std::string leading_words;
  for (std::size_t index = 0; index + 1 < piece_words.size(); ++index) {
    leading_words += piece_words[index] + " ";
  }
  std::string alternatives;
  for (const std::string& word : *completions) {
    alternatives += (alternatives.empty() ? "" : " OR ") + common::double_quoted(leading_words + word);
  }
  if (alternatives.empty()) {
    // No word of the index starts with the prefix: nothing can match.
    alternatives = common::double_quoted(leading_words + piece_words.back());
  }
  std::string group = "(" + alternatives + ")";
  return terms.leading_phrases.empty() ? group : terms.leading_phrases + " AND " + group;
}

} // namespace kavri::search
