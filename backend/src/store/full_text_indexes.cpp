#include "store/full_text_indexes.h"

#include "common/text.h"

namespace kavri::store {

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

} // namespace kavri::store
