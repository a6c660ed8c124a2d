#pragma once

#include "store/symbol_words.h"

#include <string>
#include <string_view>

namespace kavri::search {

// What the user typed, made safe for FTS5. The text is data, never query
// syntax: every whitespace-separated piece becomes a quoted phrase (its own
// quotes doubled), the last one matched as a prefix, and the pieces must all
// occur. Quotes, operators, "*", NEAR, parentheses and SQL therefore stay
// plain text.
struct SearchTerms {
  std::string match_expression;
  // The match expression cut before its last piece, and that piece as typed:
  // the piece that is matched as a prefix.
  std::string leading_phrases;
  std::string last_piece;
  // False for text without letters or digits, such as "()", "**" or "🎉": the
  // word index cannot see it, so it is searched as a substring instead.
  bool has_words = false;
  std::string plain_text;
  // For such text: the characters it holds, as words of the symbol index
  // ("!?" is "s21 s3f"); empty when it holds none.
  std::string symbol_expression;
};

// `reading` is how the indexes read the trimmed query (store::read_symbols).
SearchTerms search_terms_for(std::string_view query, const store::SymbolReading& reading);

// About `width` bytes of `text` around byte `match_start`, cut at character
// boundaries, with "…" where text was left out.
std::string snippet_around(std::string_view text, std::size_t match_start, std::size_t match_length,
                           std::size_t width);

} // namespace kavri::search
