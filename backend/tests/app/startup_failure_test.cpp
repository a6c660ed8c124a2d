#include "app/running_application.h"
#include "store/database.h"
#include "store/database_backup.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kavri::app_test {
namespace {

std::int64_t count(store::Database& database, const std::string& sql) {
  return database.read([&](store::Connection& connection) {
    auto statement = connection.prepare(sql);
    statement.step();
    return statement.integer(0);
  });
}

// A data folder whose database holds a profile and a chat, upgraded by a
// release whose newest migration cannot run.
TEST(StartupFailure, AFailedMigrationKeepsTheDataAndSaysWhereItsCopyIsOnEveryRoute) {
  test_support::TemporaryDirectory data_root;
  const auto database_file = data_root.path() / store::Database::file_name;
  {
    auto database = store::Database::open(database_file);
    database->apply_migrations(store::embedded_migrations());
    database->write([](store::Connection& connection) {
      connection.execute(
          "INSERT INTO profiles (user_id, created_at) VALUES ('ada', '2026-01-01T00:00:00.000Z');"
          "INSERT INTO threads (user_id, thread_id, title, created_at, updated_at) "
          "VALUES ('ada', 'harbour', 'Harbour', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z');");
    });
  }
  auto migrations = store::embedded_migrations();
  migrations.push_back({990, "990_broken_release", "DELETE FROM threads; ALTER TABLE nowhere ADD COLUMN x"});
  {
    RunningApplication application(data_root.path(), migrations);
    EXPECT_FALSE(application.prepared());
    const auto client = application.client();

    const auto status = client.get("/status");
    ASSERT_EQ(status.status, 200) << status.body;
    EXPECT_EQ(status.json()["startup_phase"], "failed");
    const std::string detail = status.json().value("startup_detail", "");
    const store::BackupFolder backups(data_root.path() / store::BackupFolder::folder_name);
    const auto listed = backups.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].reason, store::BackupReason::upgrade);
    for (const std::string& part : {std::string("990_broken_release"), std::string("no such table: nowhere"),
                                    std::string("as it was before"), listed[0].path.string()}) {
      EXPECT_NE(detail.find(part), std::string::npos) << part << " missing from: " << detail;
    }
    for (const std::string path : {"/users", "/threads?user_id=ada", "/backups"}) {
      const auto answer = client.get(path);
      EXPECT_EQ(answer.status, 503) << path;
      EXPECT_EQ(answer.detail(), detail) << path;
    }
  }
  auto database = store::Database::open(database_file);
  EXPECT_EQ(count(*database, "SELECT count(*) FROM threads"), 1);
  EXPECT_EQ(database->applied_versions().back(), store::embedded_migrations().back().version);
}

} // namespace
} // namespace kavri::app_test
