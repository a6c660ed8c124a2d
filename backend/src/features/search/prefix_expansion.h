#pragma once

#include "features/search/search_scratch.h"
#include "features/search/search_terms.h"
#include "store/database.h"

#include <string>

namespace kavri::search {

// An expression that matches exactly the messages `terms.match_expression`
// matches, but that the message index can walk lazily, newest first, and stop
// at the limit. FTS5 answers a prefix longer than its prefix indexes by first
// gathering the rows of every word that starts with it, so "lighthouse*" reads
// all of "lighthouse" before the first hit. Here the prefix becomes the few
// words the index actually holds that start with it, OR-ed as exact phrases.
// When it stands for too many words, the expression is returned unchanged.
std::string row_finding_expression(store::Connection& connection, SearchScratch& scratch,
                                   const SearchTerms& terms);

} // namespace kavri::search
