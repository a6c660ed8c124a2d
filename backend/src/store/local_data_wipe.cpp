#include "store/local_data_wipe.h"

#include "common/text.h"
#include "store/full_text_indexes.h"

#include <string>
#include <vector>

namespace kavri::store {
namespace {

// Ordinary tables holding data: not SQLite's own, not the schema record, not
// virtual tables and not the shadow tables behind them.
std::vector<std::string> data_tables(Connection& connection) {
  auto statement = connection.prepare(
      "SELECT name FROM sqlite_master AS candidate WHERE type = 'table' "
      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> 'schema_version' "
      "AND sql NOT LIKE 'CREATE VIRTUAL TABLE%' "
      "AND NOT EXISTS (SELECT 1 FROM sqlite_master AS virtual WHERE virtual.type = 'table' "
      "  AND virtual.sql LIKE 'CREATE VIRTUAL TABLE%' "
      "  AND substr(candidate.name, 1, length(virtual.name) + 1) = virtual.name || '_') "
      "ORDER BY name");
  std::vector<std::string> names;
  while (statement.step()) {
    names.push_back(statement.text(0));
  }
  return names;
}

} // namespace

void delete_all_local_data(Connection& connection) {
  // Rows reference each other across tables; checking at commit lets the
  // tables go in any order.
  connection.execute("PRAGMA defer_foreign_keys = ON");
  for (const std::string& table : data_tables(connection)) {
    connection.execute("DELETE FROM " + common::double_quoted(table));
  }
  // Emptying each full-text index outright drops the words of every wiped row
  // from its segments at once.
  for (const std::string& index : full_text_indexes(connection)) {
    const std::string name = common::double_quoted(index);
    connection.execute("INSERT INTO " + name + " (" + name + ") VALUES ('delete-all')");
  }
}

} // namespace kavri::store
