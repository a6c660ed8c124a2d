#include "store/full_text_indexes.h"

#include "common/text.h"

#include <cstdint>
#include <stdexcept>

namespace kavri::store {

namespace {

// Each trigger that indexes an inserted row, and the statement that indexes
// every row numbered past ?1 the same way.
struct RowIndexing {
  const char* trigger;
  const char* table;
  const char* index;
  const char* index_rows;
};

constexpr RowIndexing row_indexing[] = {
    {"message_search_after_insert", "messages", "message_search",
     "INSERT INTO message_search (rowid, content) SELECT id, content FROM messages WHERE id > ?1"},
    {"message_symbol_search_after_insert", "messages", "message_symbol_search",
     "INSERT INTO message_symbol_search (rowid, symbols) "
     "SELECT id, symbol_words(content) FROM messages WHERE id > ?1"},
    {"thread_title_search_after_insert", "threads", "thread_title_search",
     "INSERT INTO thread_title_search (rowid, title) SELECT id, title FROM threads WHERE id > ?1"},
    {"thread_title_symbol_search_after_insert", "threads", "thread_title_symbol_search",
     "INSERT INTO thread_title_symbol_search (rowid, symbols) "
     "SELECT id, symbol_words(title) FROM threads WHERE id > ?1"},
};

std::string trigger_definition(Connection& connection, const char* trigger) {
  auto statement =
      connection.prepare("SELECT sql FROM main.sqlite_master WHERE type = 'trigger' AND name = ?1");
  statement.bind(1, std::string(trigger));
  if (!statement.step()) {
    throw std::logic_error(std::string("The search index trigger ") + trigger + " is missing.");
  }
  return statement.text(0);
}

std::int64_t last_row(Connection& connection, const std::string& table) {
  auto statement = connection.prepare("SELECT coalesce(max(id), 0) FROM " + table);
  statement.step();
  return statement.integer(0);
}

} // namespace

std::vector<std::string> full_text_indexes(Connection& connection) {
  auto statement = connection.prepare(
      "SELECT name FROM main.sqlite_master WHERE type = 'table' "
      "AND sql LIKE 'CREATE VIRTUAL TABLE%USING fts5%' ORDER BY name");
  std::vector<std::string> names;
  while (statement.step()) {
    names.push_back(statement.text(0));
  }
  return names;
}

void merge_full_text_indexes(Connection& connection) {
  for (const std::string& index : full_text_indexes(connection)) {
    const std::string name = common::double_quoted(index);
    connection.execute("INSERT INTO " + name + " (" + name + ") VALUES ('optimize')");
  }
}

void with_row_indexing_deferred(Connection& connection, const std::function<void()>& work) {
  std::vector<std::string> definitions;
  std::vector<std::int64_t> last_rows;
  for (const RowIndexing& indexing : row_indexing) {
    definitions.push_back(trigger_definition(connection, indexing.trigger));
    last_rows.push_back(last_row(connection, indexing.table));
  }
  for (const RowIndexing& indexing : row_indexing) {
    connection.execute(std::string("DROP TRIGGER ") + indexing.trigger);
  }
  work();
  // Merging the new segments into the index's older ones as they are written
  // would double the time; crisis merges still bound their number, and later
  // writes merge them as usual (4 is FTS5's own setting, which no migration
  // changes).
  for (std::size_t index = 0; index < std::size(row_indexing); ++index) {
    const std::string name = row_indexing[index].index;
    connection.execute("INSERT INTO " + name + " (" + name + ", rank) VALUES ('automerge', 0)");
    auto statement = connection.prepare(row_indexing[index].index_rows);
    statement.bind(1, last_rows[index]);
    statement.run();
    connection.execute("INSERT INTO " + name + " (" + name + ", rank) VALUES ('automerge', 4)");
    connection.execute(definitions[index]);
  }
}

} // namespace kavri::store
