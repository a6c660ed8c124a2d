#include "common/utf8_path.h"
#include "store/database.h"
#include "support/killed_part_way.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kavri::store {
namespace {

constexpr int chat_count = 40;
constexpr int messages_per_chat = 25;

// Upgrades the database file named by the first argument, cut off right after
// the statement the second argument counts, with its transaction open.
const test_support::KillablePart upgrade_killed("upgrade", [](const auto& arguments, const auto& stop_here) {
  const std::size_t statement = std::stoul(arguments.at(1));
  std::size_t reports = 0;
  auto database = Database::open(common::path_from_utf8(arguments.at(0)));
  database->apply_migrations(embedded_migrations(), [&](double) {
    if (++reports == statement) {
      stop_here();
    }
  });
});

// A database of the release before the search indexes were rebuilt, with
// chats whose messages hold words, punctuation and emoji.
class InterruptedUpgradeTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::vector<Migration> before;
    for (const auto& migration : embedded_migrations()) {
      if (migration.version < 32) {
        before.push_back(migration);
      }
    }
    auto database = Database::open(original());
    database->apply_migrations(before);
    database->write([](Connection& connection) {
      connection.execute(
          "INSERT INTO profiles (user_id, created_at) VALUES ('ada', '2026-01-01T00:00:00.000Z');"
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
          "INSERT INTO threads (user_id, thread_id, title, created_at, updated_at) "
          "SELECT 'ada', 'chat-' || i, 'Chat ' || i || ' 🎉', '2026-01-01T00:00:00.000Z', "
          "'2026-01-01T00:00:00.000Z' FROM n;"
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 24) "
          "INSERT INTO messages (thread_ref, position, role, content, created_at) "
          "SELECT t.id, n.i, 'user', 'lighthouse note ' || n.i || ' done!? ✓ 😀', '2026-01-01T00:00:00.000Z' "
          "FROM threads t, n;");
    });
  }

  std::filesystem::path original() const { return directory.path() / "before.sqlite3"; }

  // A copy of the old database to upgrade, so every run starts from it.
  std::filesystem::path fresh_copy(const std::string& name) const {
    const auto copy = directory.path() / name;
    std::filesystem::copy_file(original(), copy);
    return copy;
  }

  // How many progress reports the whole upgrade gives, one per statement.
  std::size_t statements_in_upgrade() {
    std::size_t reports = 0;
    auto database = Database::open(fresh_copy("count.sqlite3"));
    database->apply_migrations(embedded_migrations(), [&](double fraction) {
      if (fraction < 1.0) {
        ++reports;
      }
    });
    return reports;
  }

  // Upgrades `file` in a child process that is killed right after the given
  // statement, with its transaction open.
  static void upgrade_killed_after_statement(const std::filesystem::path& file, std::size_t statement) {
    const bool killed = upgrade_killed.killed_part_way({common::utf8_of(file), std::to_string(statement)});
    ASSERT_TRUE(killed) << "the upgrade ended before statement " << statement;
  }

  static std::int64_t count(Database& database, const std::string& sql) {
    return database.read([&](Connection& connection) {
      auto statement = connection.prepare(sql);
      statement.step();
      return statement.integer(0);
    });
  }

  test_support::TemporaryDirectory directory;
};

TEST_F(InterruptedUpgradeTest, AKilledUpgradeLosesNothingAndCompletesAtTheNextStart) {
  const std::size_t statements = statements_in_upgrade();
  ASSERT_GT(statements, 3u);
  const std::int64_t messages = chat_count * messages_per_chat;
  for (std::size_t statement = 1; statement < statements; ++statement) {
    SCOPED_TRACE("killed after statement " + std::to_string(statement));
    const auto file = fresh_copy("upgrade-" + std::to_string(statement) + ".sqlite3");
    upgrade_killed_after_statement(file, statement);

    auto database = Database::open(file);
    database->apply_migrations(embedded_migrations());
    EXPECT_EQ(database->applied_versions().size(), embedded_migrations().size());
    EXPECT_EQ(count(*database, "SELECT count(*) FROM messages"), messages);
    EXPECT_EQ(count(*database, "SELECT count(*) FROM message_search WHERE message_search MATCH 'l*'"),
              messages);
    EXPECT_EQ(count(*database,
                    "SELECT count(*) FROM message_symbol_search WHERE message_symbol_search MATCH "
                    "'s1f600 s2713 s21 s3f'"),
              messages);
    EXPECT_EQ(count(*database,
                    "SELECT count(*) FROM thread_title_symbol_search WHERE "
                    "thread_title_symbol_search MATCH 's1f389'"),
              chat_count);
    database->write([](Connection& connection) {
      connection.execute(
          "INSERT INTO message_search (message_search) VALUES ('integrity-check');"
          "INSERT INTO message_symbol_search (message_symbol_search) VALUES ('integrity-check');"
          "DELETE FROM threads WHERE thread_id = 'chat-1'");
    });
    EXPECT_EQ(count(*database,
                    "SELECT count(*) FROM message_symbol_search WHERE message_symbol_search MATCH "
                    "'s1f600'"),
              messages - messages_per_chat);
  }
}

TEST_F(InterruptedUpgradeTest, TheUpgradeReportsProgressForwardAndEmptiesTheLog) {
  const auto file = fresh_copy("progress.sqlite3");
  std::vector<double> reports;
  auto database = Database::open(file);
  database->apply_migrations(embedded_migrations(), [&](double fraction) { reports.push_back(fraction); });
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_GT(reports.front(), 0.0);
  EXPECT_EQ(reports.back(), 1.0);
  auto wal = file;
  wal += "-wal";
  EXPECT_EQ(std::filesystem::file_size(wal), 0u) << "the upgrade's pages stay in the write-ahead log";
}

} // namespace
} // namespace kavri::store
