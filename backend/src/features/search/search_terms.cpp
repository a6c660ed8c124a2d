#include "features/search/search_terms.h"

#include <cctype>
#include "common/text.h"

namespace kavri::search {
namespace {

// Control characters (a NUL included) separate pieces like blanks do.
bool is_space(char character) {
  auto byte = static_cast<unsigned char>(character);
  return byte <= 0x20 || byte == 0x7F;
}

} // namespace

SearchTerms search_terms_for(std::string_view query, const store::SymbolReading& reading) {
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
  terms.has_words = reading.has_words && !terms.match_expression.empty();
  if (!terms.has_words) {
    terms.symbol_expression = reading.symbol_words;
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
