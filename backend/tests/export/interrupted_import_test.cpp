#include "common/utf8_path.h"
#include "features/export/file_import.h"
#include "store/database.h"
#include "support/killed_part_way.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

namespace kavri::exports {
namespace {

std::string chat(const std::string& thread_id) {
  return R"({"thread_id":")" + thread_id +
         R"(","created_at":"2026-01-01T00:00:00.000Z","messages":[)"
         R"({"role":"user","content":"hi","created_at":"2026-01-01T00:00:00.000Z"}]})";
}

std::int64_t count(store::Database& database, const char* sql) {
  return database.read([&](store::Connection& connection) {
    auto statement = connection.prepare(sql);
    statement.step();
    return statement.integer(0);
  });
}

// Imports the text of the second argument into the database file named by the
// first, cut off once the import has written its second chat.
const test_support::KillablePart import_killed("import", [](const auto& arguments, const auto& stop_here) {
  auto database = store::Database::open(common::path_from_utf8(arguments.at(0)));
  import_file(*database, {"fresh", true}, arguments.at(1), [&](const ImportCounts& counts) {
    if (counts.chats == 2) {
      stop_here();
    }
  });
});

// The process is killed (as the shell kills the backend) after the import
// has written its first chats: the next start finds none of them.
TEST(InterruptedImport, LeavesNothingHalfImported) {
  test_support::TemporaryDirectory directory;
  const auto file = directory.path() / "kavri.sqlite3";
  store::Database::open(file)->apply_migrations(store::embedded_migrations());
  const std::string text = R"({"format":"kavri-vude-export","version":1,"profiles":[{"chats":[)" + chat("a") +
                           "," + chat("b") + "," + chat("c") + "]}]}";

  ASSERT_TRUE(import_killed.killed_part_way({common::utf8_of(file), text}))
      << "the import finished before the kill";

  auto database = store::Database::open(file);
  EXPECT_EQ(count(*database, "SELECT count(*) FROM profiles"), 0);
  EXPECT_EQ(count(*database, "SELECT count(*) FROM threads"), 0);
  EXPECT_EQ(count(*database, "SELECT count(*) FROM messages"), 0);

  const auto counts = import_file(*database, {"fresh", true}, text);
  EXPECT_EQ(counts.chats, 3);
  EXPECT_EQ(count(*database, "SELECT count(*) FROM messages"), 3);
}

} // namespace
} // namespace kavri::exports
