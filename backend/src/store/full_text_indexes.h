#pragma once

#include "store/database.h"

#include <functional>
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

// Runs `work`, which inserts messages and chats, with the triggers that index
// each inserted row suspended, then indexes every row it inserted with one
// statement per index. A trigger's words reach the index at the end of its
// statement, one small segment each, and merging those segments is most of
// the cost of a large insert; one statement per index writes a few large
// ones. Call inside the caller's write transaction, which also brings the
// triggers back if `work` throws. Nothing may delete or renumber rows in
// `work`: the new rows are those numbered past the last one before it.
void with_row_indexing_deferred(Connection& connection, const std::function<void()>& work);

} // namespace kavri::store
