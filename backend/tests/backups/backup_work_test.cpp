#include "features/backups/backup_work.h"
#include "common/domain_error.h"
#include "support/temporary_directory.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

namespace kavri::features {
namespace {

// A backend's shared services on a temporary data folder, with a participant
// in restores that holds each restore inside it until the test lets it go.
class BackupWorkTest : public ::testing::Test {
protected:
  BackupWorkTest() {
    config.data_root = directory.path();
    database = store::Database::open(directory.path() / store::Database::file_name);
    database->apply_migrations(store::embedded_migrations());
    profiles = std::make_unique<service::ProfileGate>(*database);
    tools = std::make_unique<service::ToolBox>(*database);
    services.reset(new service::Services{config, *database, *profiles, model_changes, startup,
                                         data_replacement, *tools, sandboxed_programs});
    data_replacement.take_part({"held by the test",
                                [this] {
                                  std::unique_lock lock(mutex);
                                  restoring = true;
                                  changed.notify_all();
                                  changed.wait(lock, [this] { return released; });
                                },
                                [] {}});
  }

  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }

  bool restore_is_held() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [this] { return restoring; });
  }

  test_support::TemporaryDirectory directory;
  config::LaunchConfig config;
  std::unique_ptr<store::Database> database;
  std::unique_ptr<service::ProfileGate> profiles;
  service::ModelCatalogueChanges model_changes;
  common::StartupProgress startup;
  service::DataReplacement data_replacement;
  std::unique_ptr<service::ToolBox> tools;
  service::SandboxedPrograms sandboxed_programs;
  std::unique_ptr<service::Services> services;

  std::mutex mutex;
  std::condition_variable changed;
  bool restoring = false;
  bool released = false;
};

TEST_F(BackupWorkTest, OneBackupOrRestoreAtATime) {
  BackupWork work(*services);
  work.start_backup();
  ASSERT_TRUE(test_support::wait_until(
      [&] { return work.progress().state != ManualBackupProgress::State::running; }));
  const std::string name = work.progress().backup->name;

  auto restoring_now = std::async(std::launch::async, [&] { return work.restore(name); });
  ASSERT_TRUE(restore_is_held());
  for (const auto& [what, attempt] : std::vector<std::pair<std::string, std::function<void()>>>{
           {"a backup", [&] { work.start_backup(); }}, {"a restore", [&] { work.restore(name); }}}) {
    try {
      attempt();
      ADD_FAILURE() << what << " ran beside a restore";
    } catch (const common::DomainError& error) {
      EXPECT_EQ(error.kind(), common::ErrorKind::conflict) << what;
    }
  }
  EXPECT_EQ(work.progress().state, ManualBackupProgress::State::done)
      << "a refused backup changed the progress";

  release();
  const auto outcome = restoring_now.get();
  EXPECT_EQ(outcome.restored.name, name);
  EXPECT_EQ(outcome.safety_backup.reason, store::BackupReason::restore);
  // Once the restore is done, the next backup may start.
  EXPECT_EQ(work.start_backup().state, ManualBackupProgress::State::running);
  work.wait();
  EXPECT_EQ(work.progress().state, ManualBackupProgress::State::done);
}

} // namespace
} // namespace kavri::features
