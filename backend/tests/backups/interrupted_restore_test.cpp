#include "common/utf8_path.h"
#include "features/backups/backup_work.h"
#include "support/killed_part_way.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace kavri::features {
namespace {

// A backend's services on a data folder, as a restarted backend builds them.
struct BackendServices {
  explicit BackendServices(const std::filesystem::path& data_root) {
    config.data_root = data_root;
    database = store::Database::open(data_root / store::Database::file_name);
    database->apply_migrations(store::embedded_migrations());
    profiles = std::make_unique<service::ProfileGate>(*database);
    tools = std::make_unique<service::ToolBox>(*database);
    services.reset(new service::Services{config, *database, *profiles, model_changes, startup,
                                         data_replacement, *tools, sandboxed_programs});
  }

  config::LaunchConfig config;
  std::unique_ptr<store::Database> database;
  std::unique_ptr<service::ProfileGate> profiles;
  service::ModelCatalogueChanges model_changes;
  common::StartupProgress startup;
  service::DataReplacement data_replacement;
  std::unique_ptr<service::ToolBox> tools;
  service::SandboxedPrograms sandboxed_programs;
  std::unique_ptr<service::Services> services;
};

// A chat titled `title` of `messages` messages, each long enough that a copy
// of the database takes several steps.
void add_chat(store::Database& database, const std::string& title, int messages) {
  database.write([&](store::Connection& connection) {
    connection.execute(
        "INSERT OR IGNORE INTO profiles (user_id, created_at) "
        "VALUES ('ada', '2026-01-01T00:00:00.000Z')");
    connection
        .prepare(
            "INSERT INTO threads (user_id, thread_id, title, created_at, updated_at) "
            "VALUES ('ada', ?1, ?1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')")
        .bind(1, title)
        .run();
    connection
        .prepare(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
            "INSERT INTO messages (thread_ref, position, role, content, created_at) "
            "SELECT ?2, n.i, 'user', ?3 || ' ' || hex(randomblob(400)), '2026-01-01T00:00:00.000Z' FROM n")
        .bind(1, messages)
        .bind(2, connection.last_insert_id())
        .bind(3, title)
        .run();
  });
}

// Each chat's title and how many of its messages the word index finds by it.
std::map<std::string, std::int64_t> chats_in(store::Database& database) {
  return database.read([](store::Connection& connection) {
    std::map<std::string, std::int64_t> chats;
    auto statement = connection.prepare(
        "SELECT t.title, (SELECT count(*) FROM message_search s JOIN messages m ON m.id = s.rowid "
        "WHERE s.message_search MATCH '\"' || t.title || '\"' AND m.thread_ref = t.id) FROM threads t");
    while (statement.step()) {
      chats[statement.text(0)] = statement.integer(1);
    }
    return chats;
  });
}

void check_whole(store::Database& database) {
  database.read([](store::Connection& connection) {
    auto statement = connection.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.text(0), "ok");
    // Throws when the index and the messages disagree.
    connection.execute("INSERT INTO message_search (message_search) VALUES ('integrity-check')");
  });
}

// Restores the backup named by the second argument into the data folder named
// by the first, cut off as soon as the copy reports progress.
const test_support::KillablePart restore_killed("restore", [](const auto& arguments, const auto& stop_here) {
  BackendServices backend(common::path_from_utf8(arguments.at(0)));
  BackupWork(*backend.services).restore(arguments.at(1), [&](double) { stop_here(); });
});

// The backend is killed while a backup is being copied in over the live
// data. Started again, it has either the data from before the restore or the
// backup's, never a mixture, and the copy of what the restore was replacing
// is there to restore in turn; the restore can be asked for again.
TEST(InterruptedRestore, LeavesTheOldDataOrTheRestoredAndTheCopyOfTheOld) {
  test_support::TemporaryDirectory directory;
  const std::map<std::string, std::int64_t> backed_up = {{"harbour", 3000}};
  const std::map<std::string, std::int64_t> since = {{"lighthouse", 2000}};
  std::string backup_name;
  {
    BackendServices backend(directory.path());
    add_chat(*backend.database, "harbour", 3000);
    BackupWork work(*backend.services);
    work.start_backup();
    work.wait();
    ASSERT_EQ(work.progress().state, ManualBackupProgress::State::done) << *work.progress().detail;
    backup_name = work.progress().backup->name;
    backend.database->erase([](store::Connection& connection) { connection.execute("DELETE FROM threads"); });
    add_chat(*backend.database, "lighthouse", 2000);
    ASSERT_EQ(chats_in(*backend.database), since);
  }

  const bool killed = restore_killed.killed_part_way({common::utf8_of(directory.path()), backup_name});
  ASSERT_TRUE(killed) << "the restore ended before its copy reported progress";

  BackendServices restarted(directory.path());
  check_whole(*restarted.database);
  const auto chats = chats_in(*restarted.database);
  std::string found;
  for (const auto& [title, messages] : chats) {
    found += " " + title + " (" + std::to_string(messages) + " messages found)";
  }
  EXPECT_TRUE(chats == since || chats == backed_up) << "neither the old data nor the backup's:" << found;

  BackupWork work(*restarted.services);
  std::optional<store::BackupFile> copy_of_old;
  for (const auto& backup : work.list()) {
    if (backup.reason == store::BackupReason::restore) {
      copy_of_old = backup;
    }
  }
  ASSERT_TRUE(copy_of_old) << "no copy of the data the restore was replacing";
  {
    auto old = store::Database::open(copy_of_old->path);
    EXPECT_EQ(chats_in(*old), since);
  }

  work.restore(backup_name);
  check_whole(*restarted.database);
  EXPECT_EQ(chats_in(*restarted.database), backed_up);
}

} // namespace
} // namespace kavri::features
