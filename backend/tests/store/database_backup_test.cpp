#include "store/database_backup.h"
#include "common/utf8_path.h"
#include "store/migration_guard.h"
#include "store/store_error.h"
#include "support/killed_part_way.h"
#include "support/private_files.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace kavri::store {
namespace {

namespace fs = std::filesystem;

constexpr int old_schema = 34;
constexpr int message_count = 2000;

std::vector<Migration> migrations_up_to(int version) {
  std::vector<Migration> kept;
  for (const auto& migration : embedded_migrations()) {
    if (migration.version <= version) {
      kept.push_back(migration);
    }
  }
  return kept;
}

std::int64_t count(Database& database, const std::string& sql) {
  return database.read([&](Connection& connection) {
    auto statement = connection.prepare(sql);
    statement.step();
    return statement.integer(0);
  });
}

// A data folder holding the database of an older release, with enough
// messages that its copy takes several steps.
class DatabaseBackupTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto database = Database::open(database_file());
    database->apply_migrations(migrations_up_to(old_schema));
    database->write([](Connection& connection) {
      connection.execute(
          "INSERT INTO profiles (user_id, created_at) VALUES ('ada', '2026-01-01T00:00:00.000Z');"
          "INSERT INTO threads (user_id, thread_id, title, created_at, updated_at) "
          "VALUES ('ada', 'harbour', 'Harbour', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z');"
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
          "INSERT INTO messages (thread_ref, position, role, content, created_at) "
          "SELECT t.id, n.i, 'user', 'lighthouse keeper note ' || n.i || ' ' || hex(randomblob(400)), "
          "'2026-01-01T00:00:00.000Z' FROM threads t, n;");
    });
  }

  fs::path database_file() const { return directory.path() / "kavri.sqlite3"; }
  BackupFolder backups() const { return BackupFolder(directory.path() / BackupFolder::folder_name); }

  std::vector<std::string> names_in_folder() const {
    std::vector<std::string> names;
    if (!fs::exists(backups().path())) {
      return names;
    }
    for (const auto& entry : fs::directory_iterator(backups().path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::TemporaryDirectory directory;
};

TEST_F(DatabaseBackupTest, CopiesAnExistingDatabaseBeforeItsUpgradeAndNeverANewOne) {
  const auto folder = backups();
  {
    auto database = Database::open(database_file());
    std::vector<double> reports;
    const auto outcome = upgrade_with_backup(*database, folder, embedded_migrations(),
                                             [&](double fraction) { reports.push_back(fraction); });
    ASSERT_TRUE(outcome.backup);
    // The copy's time is part of the upgrade's progress, which only moves forward.
    ASSERT_GT(reports.size(), 2u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_LT(reports.front(), 0.5);
    EXPECT_EQ(reports.back(), 1.0);
    EXPECT_EQ(outcome.backup->reason, BackupReason::upgrade);
    EXPECT_EQ(outcome.backup->schema_version, old_schema);
    EXPECT_EQ(outcome.backup->name.rfind("before-upgrade-schema-034-", 0), 0u) << outcome.backup->name;
    // Under Wine who may open a file cannot be seen; the rest still holds there.
    if (!test_support::privacy_not_visible()) {
      test_support::expect_private(outcome.backup->path);
      test_support::expect_private(folder.path());
    }
    EXPECT_EQ(database->applied_versions().size(), embedded_migrations().size());

    // The copy is the old database, whole and on its own: reading it leaves
    // no files beside it.
    EXPECT_EQ(read_backup_contents(outcome.backup->path).applied_versions.back(), old_schema);
    EXPECT_EQ(names_in_folder(), std::vector<std::string>{outcome.backup->name});
    auto copy = Database::open(outcome.backup->path);
    EXPECT_EQ(copy->applied_versions().back(), old_schema);
    EXPECT_EQ(count(*copy, "SELECT count(*) FROM messages"), message_count);
  }

  // Nothing pending: no copy.
  auto database = Database::open(database_file());
  EXPECT_FALSE(upgrade_with_backup(*database, folder, embedded_migrations()).backup);

  // A new, empty database has nothing worth copying.
  test_support::TemporaryDirectory fresh;
  auto new_database = Database::open(fresh.path() / "kavri.sqlite3");
  const BackupFolder fresh_folder(fresh.path() / BackupFolder::folder_name);
  EXPECT_FALSE(upgrade_with_backup(*new_database, fresh_folder, embedded_migrations()).backup);
  EXPECT_TRUE(fresh_folder.list().empty());
}

TEST_F(DatabaseBackupTest, KeepsTheNewestFiveOfEachReasonAndIgnoresOtherFiles) {
  const auto folder = backups();
  auto database = Database::open(database_file());
  const auto manual = folder.write(*database, BackupReason::manual);
  std::vector<std::string> upgrade_names;
  for (int copy = 0; copy < 7; ++copy) {
    upgrade_names.push_back(folder.write(*database, BackupReason::upgrade).name);
  }
  fs::path stranger = folder.path() / "notes.txt";
  { std::ofstream(stranger) << "mine"; }

  std::vector<std::string> listed;
  for (const auto& backup : folder.list()) {
    listed.push_back(backup.name);
  }
  // Newest first; the two oldest upgrade copies went, the manual one stays.
  std::vector<std::string> expected(upgrade_names.rbegin(), upgrade_names.rbegin() + 5);
  expected.push_back(manual.name);
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(fs::exists(stranger));
  EXPECT_FALSE(folder.find("notes.txt"));
  EXPECT_FALSE(folder.remove("notes.txt"));
  EXPECT_TRUE(folder.remove(manual.name));
  EXPECT_FALSE(fs::exists(manual.path));
}

TEST_F(DatabaseBackupTest, AFailingMigrationLeavesTheDataAsBeforeAndNamesTheCopy) {
  auto migrations = embedded_migrations();
  migrations.push_back(
      {900, "900_broken", "CREATE TABLE half_done (id INTEGER); DELETE FROM messages; NOT SQL"});
  auto database = Database::open(database_file());
  try {
    upgrade_with_backup(*database, backups(), migrations);
    FAIL() << "the broken migration was applied";
  } catch (const UpgradeFailed& failure) {
    const std::string message = failure.what();
    const auto listed = backups().list();
    ASSERT_EQ(listed.size(), 1u);
    for (const std::string& part : {std::string("900_broken"), std::string("syntax error"),
                                    std::string("as it was before"), listed[0].path.string()}) {
      EXPECT_NE(message.find(part), std::string::npos) << part << " missing from: " << message;
    }
  }
  EXPECT_EQ(database->applied_versions().back(), embedded_migrations().back().version)
      << "the migrations before the broken one stay";
  EXPECT_EQ(count(*database, "SELECT count(*) FROM messages"), message_count);
  EXPECT_EQ(count(*database, "SELECT count(*) FROM sqlite_master WHERE name = 'half_done'"), 0);
}

// Runs the upgrade in a child process killed as soon as the copy has made its
// first step, with the copy unfinished.
const test_support::KillablePart upgrade_copy_killed("upgrade-copy", [](const auto& arguments,
                                                                        const auto& stop_here) {
  auto database = Database::open(common::path_from_utf8(arguments.at(0)));
  const BackupFolder folder(common::path_from_utf8(arguments.at(1)));
  upgrade_with_backup(*database, folder, embedded_migrations(), [&](double) { stop_here(); });
});

void upgrade_killed_during_the_copy(const fs::path& database_file, const BackupFolder& folder) {
  const bool killed =
      upgrade_copy_killed.killed_part_way({common::utf8_of(database_file), common::utf8_of(folder.path())});
  ASSERT_TRUE(killed) << "the upgrade ended before its copy reported progress";
}

TEST_F(DatabaseBackupTest, AKillDuringTheCopyLosesNothingAndTheNextStartCopiesAgain) {
  const auto folder = backups();
  upgrade_killed_during_the_copy(database_file(), folder);
  EXPECT_TRUE(folder.list().empty()) << "a half copy looks like a backup";
  const auto left = names_in_folder();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].find(".partial"), std::string::npos) << left[0];

  auto database = Database::open(database_file());
  EXPECT_EQ(database->applied_versions().back(), old_schema) << "the upgrade began before its copy was done";
  const auto outcome = upgrade_with_backup(*database, folder, embedded_migrations());
  ASSERT_TRUE(outcome.backup);
  EXPECT_EQ(names_in_folder(), std::vector<std::string>{outcome.backup->name})
      << "the unfinished copy stayed";
  EXPECT_EQ(database->applied_versions().size(), embedded_migrations().size());
  EXPECT_EQ(count(*database, "SELECT count(*) FROM messages"), message_count);
  auto copy = Database::open(outcome.backup->path);
  EXPECT_EQ(count(*copy, "SELECT count(*) FROM messages"), message_count);
}

TEST_F(DatabaseBackupTest, ARestoreBringsBackTheCopiedDataIntoTheOpenConnection) {
  auto database = Database::open(database_file());
  database->apply_migrations(embedded_migrations());
  const auto copy = backups().write(*database, BackupReason::manual);
  database->erase([](Connection& connection) { connection.execute("DELETE FROM threads"); });
  ASSERT_EQ(count(*database, "SELECT count(*) FROM messages"), 0);

  std::vector<double> reports;
  restore_backup(*database, copy.path, [&](double fraction) { reports.push_back(fraction); });
  EXPECT_EQ(count(*database, "SELECT count(*) FROM messages"), message_count);
  EXPECT_EQ(count(*database, "SELECT count(*) FROM message_search WHERE message_search MATCH 'lighthouse'"),
            message_count);
  ASSERT_FALSE(reports.empty());
  EXPECT_GT(reports.size(), 1u) << "the copy went in one step";
  EXPECT_EQ(reports.back(), 1.0);
  // The connection goes on writing on the restored data.
  database->write([](Connection& connection) { connection.execute("DELETE FROM threads"); });
  EXPECT_EQ(count(*database, "SELECT count(*) FROM messages"), 0);

  const fs::path not_a_database = directory.path() / "not-a-database.db";
  { std::ofstream(not_a_database) << "just words, not pages"; }
  EXPECT_THROW(read_backup_contents(not_a_database), StoreError);
}

} // namespace
} // namespace kavri::store
