#pragma once

#include "store/database.h"

#include <string>
#include <vector>

namespace kavri::store {

// The FTS5 tables of the main database, found in the schema so an index added
// by a later migration is covered too.
std::vector<std::string> full_text_indexes(Connection& connection);

// FTS5 keeps the words of a deleted row in its older segments, and writes
// them once more into the deletion's own, until a merge drops both. Merging
// each index into one segment drops them at once; with secure_delete on, the
// rows that held the old segments are overwritten. Costs a rewrite of every
// index, so it runs only after deletions.
void merge_full_text_indexes(Connection& connection);

} // namespace kavri::store
