#include "app/running_application.h"
#include "store/database.h"
#include "store/database_backup.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace kavri::app_test {
namespace {

namespace fs = std::filesystem;

// Made by the release at commit 5c57b2e (schema 31); see fixtures/README.md.
const fs::path fixture = fs::path(__FILE__).parent_path() / "fixtures" / "schema-031-5c57b2e.sqlite3";
constexpr int fixture_schema = 31;

std::int64_t count(store::Database& database, const std::string& sql) {
  return database.read([&](store::Connection& connection) {
    auto statement = connection.prepare(sql);
    statement.step();
    return statement.integer(0);
  });
}

std::set<std::string> values_of(const nlohmann::json& records, const std::string& field) {
  std::set<std::string> values;
  for (const auto& record : records) {
    values.insert(record.value(field, ""));
  }
  return values;
}

TEST(OldVersionUpgrade, TheDataOfAnOldReleaseIsAllThereAndItsCopyHoldsIt) {
  ASSERT_TRUE(fs::exists(fixture)) << fixture;
  test_support::TemporaryDirectory data_root;
  fs::copy_file(fixture, data_root.path() / store::Database::file_name);

  {
    RunningApplication application(data_root.path(), store::embedded_migrations());
    ASSERT_TRUE(application.prepared());
    const auto client = application.client();
    EXPECT_EQ(client.get("/status").json()["startup_phase"], "ready");

    const auto users = client.get("/users").json();
    EXPECT_EQ(values_of(users, "user_id"), (std::set<std::string>{"ada", "bob"}));
    EXPECT_EQ(client.get("/threads?user_id=bob").status, 423) << "a protected profile starts locked";
    EXPECT_EQ(client.post("/users/bob/unlock", {{"password", "old secret"}}).status, 200);
    EXPECT_EQ(values_of(client.get("/threads?user_id=bob").json(), "thread_id"),
              std::set<std::string>{"plans"});

    EXPECT_EQ(values_of(client.get("/threads?user_id=ada").json(), "thread_id"),
              (std::set<std::string>{"harbour", "garden"}));
    const auto history = client.get("/threads/harbour/history?user_id=ada");
    ASSERT_EQ(history.status, 200) << history.body;
    EXPECT_NE(history.body.find("lighthouse keeper"), std::string::npos);
    EXPECT_EQ(values_of(client.get("/memories?user_id=ada&limit=50").json(), "memory"),
              std::set<std::string>{"Prefers tea in the afternoon"});
    // Searching works on indexes the upgrade built.
    const auto search = client.get("/search?user_id=ada&q=lighthouse&limit=8");
    ASSERT_EQ(search.status, 200) << search.body;
    EXPECT_FALSE(search.json()["other_thread_results"].empty()) << search.body;
  }

  const store::BackupFolder backups(data_root.path() / store::BackupFolder::folder_name);
  const auto listed = backups.list();
  ASSERT_EQ(listed.size(), 1u);
  const auto& backup = listed[0];
  EXPECT_EQ(backup.reason, store::BackupReason::upgrade);
  EXPECT_EQ(backup.schema_version, fixture_schema);
  EXPECT_EQ(backup.name.rfind("before-upgrade-schema-031-", 0), 0u) << backup.name;
#ifndef _WIN32
  // Windows keeps no such mode bits (the library reports only the read-only
  // attribute); there the data folder's ACL keeps its copies private.
  EXPECT_EQ(fs::status(backup.path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif

  fs::copy_file(fixture, data_root.path() / "fixture-copy.sqlite3");
  auto old_data = store::Database::open(data_root.path() / "fixture-copy.sqlite3");
  auto copy = store::Database::open(backup.path);
  EXPECT_EQ(copy->applied_versions().back(), fixture_schema);
  for (const std::string sql : {"SELECT count(*) FROM profiles", "SELECT count(*) FROM threads",
                                "SELECT count(*) FROM messages", "SELECT count(*) FROM memories"}) {
    EXPECT_EQ(count(*copy, sql), count(*old_data, sql)) << sql;
    EXPECT_GT(count(*copy, sql), 0) << sql;
  }
}

} // namespace
} // namespace kavri::app_test
