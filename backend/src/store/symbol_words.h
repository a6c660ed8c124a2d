#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace kavri::store {

class Connection;

// The word index reads letters and digits only; everything else in a text
// (punctuation, symbols, emoji) is invisible to it. The symbol index names
// each such character by a word of its own: "s" and the code point in hex, so
// "!" is "s21" and "😀" is "s1f600". Blanks and control characters are left
// out.
//
// Registers on the connection the SQL functions the symbol index and its
// triggers use: symbol_words(text), the distinct words of the text's symbol
// characters in code point order ('' when it holds none), and
// has_index_words(text), 1 when the word index sees a word in it. Both ask
// the word index's own tokenizer, so the two indexes never disagree on what
// counts as a word.
void register_symbol_word_functions(sqlite3* handle);

struct SymbolReading {
  bool has_words = false;
  std::string symbol_words;
};

// How the two indexes read `text`.
SymbolReading read_symbols(Connection& connection, std::string_view text);

} // namespace kavri::store
