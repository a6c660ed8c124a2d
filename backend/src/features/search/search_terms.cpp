#include "features/search/search_terms.h"

#include "common/text.h"

#include <cstdio>
#include <set>

namespace kavri::search {
namespace {

bool is_word_byte(unsigned char byte) {
  // Bytes of non-ASCII characters count: letters of every script are words
  // to the index's Unicode tokenizer.
  return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
         (byte >= 'A' && byte <= 'Z');
}

// Control characters (a NUL included) separate pieces like blanks do.
bool is_space(char character) {
  auto byte = static_cast<unsigned char>(character);
  return byte <= 0x20 || byte == 0x7F;
}

// The characters the symbol index knows: printable ASCII that is neither a
// letter, a digit nor a blank.
bool is_indexed_symbol(unsigned char byte) { return byte > 0x20 && byte < 0x7F && !is_word_byte(byte); }

std::string symbol_expression_for(std::string_view text) {
  std::set<unsigned char> symbols;
  for (char character : text) {
    if (is_indexed_symbol(static_cast<unsigned char>(character))) {
      symbols.insert(static_cast<unsigned char>(character));
    }
  }
  std::string expression;
  for (unsigned char symbol : symbols) {
    char word[8];
    std::snprintf(word, sizeof word, "s%02x", static_cast<unsigned>(symbol));
    expression += expression.empty() ? word : std::string(" ") + word;
  }
  return expression;
}

} // namespace

SearchTerms search_terms_for(std::string_view query) {
  SearchTerms terms;
  terms.plain_text = common::trim(query);
  std::size_t position = 0;
  while (position < query.size()) {
    while (position < query.size() && is_space(query[position])) {
      ++position;
    }
    std::size_t end = position;
    while (end < query.size() && !is_space(query[end])) {
      ++end;
    }
    if (end == position) {
      break;
    }
    std::string_view piece = query.substr(position, end - position);
    const std::string phrase = common::double_quoted(piece);
    for (char character : piece) {
      terms.has_words = terms.has_words || is_word_byte(static_cast<unsigned char>(character));
    }
    terms.leading_phrases = terms.match_expression;
    terms.last_piece = piece;
    terms.match_expression += terms.match_expression.empty() ? phrase : " " + phrase;
    position = end;
  }
  // The last word may still be being typed, so it matches as a prefix; the
  // words before it are complete.
  if (!terms.match_expression.empty()) {
    terms.match_expression += '*';
  }
  if (!terms.has_words) {
    terms.symbol_expression = symbol_expression_for(terms.plain_text);
  }
  return terms;
}

std::string snippet_around(std::string_view text, std::size_t match_start, std::size_t match_length,
                           std::size_t width) {
  std::size_t context = width > match_length ? (width - match_length) / 2 : 0;
  std::size_t start = match_start > context ? match_start - context : 0;
  std::size_t end = std::min(text.size(), match_start + match_length + context);
  start = common::character_boundary_at_or_before(text, start);
  end = common::character_boundary_at_or_after(text, end);
  std::string snippet;
  if (start > 0) {
    snippet += "…";
  }
  snippet += text.substr(start, end - start);
  if (end < text.size()) {
    snippet += "…";
  }
  return snippet;
}

} // namespace kavri::search
