#include "features/backups/backup_work.h"

#include "common/domain_error.h"
#include "common/log.h"
#include "store/migration.h"
#include "store/store_error.h"

#include <algorithm>

namespace kavri::features {
namespace {

constexpr const char* busy_detail = "A backup or restore is already running; try again when it is done.";

// Names come from outside: they are only ever looked up in the listing, and
// anything that could reach beyond the folder is refused outright.
void check_name(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos || name.find("..") != std::string_view::npos) {
    throw common::invalid("A backup name is a file name in the backups folder, without '/', '\\' or '..'.");
  }
}

int newest_known_version() {
  int newest = 0;
  for (const auto& migration : store::embedded_migrations()) {
    newest = std::max(newest, migration.version);
  }
  return newest;
}

bool is_known_version(int version) {
  const auto& migrations = store::embedded_migrations();
  return std::any_of(migrations.begin(), migrations.end(),
                     [&](const store::Migration& migration) { return migration.version == version; });
}

} // namespace

BackupWork::BackupWork(service::Services& services)
    : m_services(services), m_folder(services.config.data_root / store::BackupFolder::folder_name) {}

BackupWork::~BackupWork() { wait(); }

void BackupWork::claim() {
  std::lock_guard lock(m_mutex);
  if (m_busy) {
    throw common::conflict(busy_detail);
  }
  m_busy = true;
}

void BackupWork::release() {
  std::lock_guard lock(m_mutex);
  m_busy = false;
}

ManualBackupProgress BackupWork::start_backup() {
  std::lock_guard lock(m_mutex);
  if (m_busy) {
    throw common::conflict(busy_detail);
  }
  // The previous worker has released the work, so it is ending, if not gone.
  if (m_worker.joinable()) {
    m_worker.join();
  }
  m_busy = true;
  m_progress = ManualBackupProgress{ManualBackupProgress::State::running, 0.0, std::nullopt, std::nullopt};
  m_worker = std::thread([this] {
    ManualBackupProgress finished;
    try {
      auto backup = m_folder.write(m_services.database, store::BackupReason::manual, [this](double fraction) {
        std::lock_guard progress_lock(m_mutex);
        m_progress.progress = std::max(m_progress.progress, std::min(fraction, 1.0));
      });
      finished = {ManualBackupProgress::State::done, 1.0, std::nullopt, std::move(backup)};
    } catch (const std::exception& error) {
      common::log_error(std::string("a backup by hand failed: ") + error.what());
      finished = {ManualBackupProgress::State::failed, 0.0,
                  std::string("The backup could not be written: ") + error.what(), std::nullopt};
    }
    std::lock_guard finished_lock(m_mutex);
    finished.progress = finished.state == ManualBackupProgress::State::done ? 1.0 : m_progress.progress;
    m_progress = std::move(finished);
    m_busy = false;
  });
  return m_progress;
}

ManualBackupProgress BackupWork::progress() const {
  std::lock_guard lock(m_mutex);
  return m_progress;
}

void BackupWork::wait() {
  std::thread worker;
  {
    std::lock_guard lock(m_mutex);
    worker = std::move(m_worker);
  }
  if (worker.joinable()) {
    worker.join();
  }
}

store::BackupFile BackupWork::require_listed(std::string_view name) const {
  check_name(name);
  auto backup = m_folder.find(name);
  if (!backup) {
    throw common::not_found("No backup is named \"" + std::string(name) + "\".");
  }
  return std::move(*backup);
}

void BackupWork::check_restorable(const store::BackupFile& backup) const {
  store::BackupContents contents;
  try {
    contents = store::read_backup_contents(backup.path);
  } catch (const store::StoreError& error) {
    throw common::invalid("The backup " + backup.name + " cannot be restored: " + error.what());
  }
  if (contents.applied_versions.empty()) {
    throw common::invalid("The backup " + backup.name + " holds no Kavri data to restore.");
  }
  for (int version : contents.applied_versions) {
    if (!is_known_version(version)) {
      throw common::invalid("The backup " + backup.name + " was made by a newer version of Kavri (schema " +
                            std::to_string(contents.applied_versions.back()) + "; this version knows up to " +
                            std::to_string(newest_known_version()) +
                            "). Update Kavri to restore it; nothing was changed.");
    }
  }
}

RestoreOutcome BackupWork::restore(std::string_view name, const store::CopyProgress& on_copy) {
  const store::BackupFile chosen = require_listed(name);
  claim();
  try {
    check_restorable(chosen);
    RestoreOutcome outcome{chosen, {}};
    m_services.data_replacement.replace([&] {
      auto& database = m_services.database;
      outcome.safety_backup = m_folder.write(database, store::BackupReason::restore, {}, chosen.name);
      store::restore_backup(database, chosen.path, on_copy);
      try {
        database.apply_migrations(store::embedded_migrations());
      } catch (const std::exception& error) {
        // Never leave the backend on a schema it cannot work with.
        store::restore_backup(database, outcome.safety_backup.path);
        throw std::runtime_error("Restoring " + chosen.name + " failed while upgrading it (" + error.what() +
                                 "); your data is as it was before the restore.");
      }
    });
    common::log_info("restored the backup " + chosen.name + "; the data it replaced is in " +
                     outcome.safety_backup.name);
    release();
    return outcome;
  } catch (...) {
    release();
    throw;
  }
}

void BackupWork::remove(std::string_view name) {
  const store::BackupFile backup = require_listed(name);
  if (!m_folder.remove(backup.name)) {
    throw common::not_found("No backup is named \"" + backup.name + "\".");
  }
}

} // namespace kavri::features
