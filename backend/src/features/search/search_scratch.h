#pragma once

#include "store/database.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kavri::search {

// A small full-text table of the connection's own, in its temporary schema,
// that splits text into words exactly as the message index does. A search
// puts a few texts into it: the piece the user is still typing, to learn its
// words, and the messages it returns, to cut their snippets. Each call
// empties it first and last, so no text stays behind.
class SearchScratch {
public:
  explicit SearchScratch(store::Connection& connection);

  // The words of `text` as the message index holds them (folded), in order.
  std::vector<std::string> words_of(std::string_view text);

  // snippet() of each message that `match_expression` matches, by message id:
  // the same text the message index gives, however costly the expression
  // would be over the whole index.
  std::map<std::int64_t, std::string> snippets(const std::string& match_expression,
                                               const std::vector<std::int64_t>& message_ids);

private:
  void empty();

  store::Connection& m_connection;
};

} // namespace kavri::search
