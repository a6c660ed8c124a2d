#pragma once

#include "service/services.h"
#include "store/database_backup.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kavri::features {

// Where the last backup made by hand stands.
struct ManualBackupProgress {
  enum class State { idle, running, done, failed };
  State state = State::idle;
  // Share done, 0 to 1.
  double progress = 0.0;
  // The failure's message.
  std::optional<std::string> detail;
  std::optional<store::BackupFile> backup;
};

struct RestoreOutcome {
  store::BackupFile restored;
  store::BackupFile safety_backup;
};

// Backups and restores of the whole database, asked for by a person. One
// runs at a time: a second is refused as a conflict. A backup by hand runs on
// a thread this object owns; a restore runs on the caller's.
class BackupWork {
public:
  explicit BackupWork(service::Services& services);
  ~BackupWork();
  BackupWork(const BackupWork&) = delete;
  BackupWork& operator=(const BackupWork&) = delete;

  const std::filesystem::path& folder() const { return m_folder.path(); }
  std::vector<store::BackupFile> list() const { return m_folder.list(); }

  // Starts a backup in the background and returns its first progress.
  ManualBackupProgress start_backup();
  ManualBackupProgress progress() const;
  // Takes a "restore" backup of the current data, then puts the named backup
  // in its place and applies the migrations it lacks. `on_copy` hears the
  // share of the named backup copied in (and is where tests stop the process).
  RestoreOutcome restore(std::string_view name, const store::CopyProgress& on_copy = {});
  void remove(std::string_view name);
  // Waits for a running backup, for a polite shutdown.
  void wait();

private:
  // Refuses when a backup or restore is running; else marks one as running.
  void claim();
  void release();
  store::BackupFile require_listed(std::string_view name) const;
  void check_restorable(const store::BackupFile& backup) const;

  service::Services& m_services;
  store::BackupFolder m_folder;
  mutable std::mutex m_mutex;
  bool m_busy = false;
  ManualBackupProgress m_progress;
  std::thread m_worker;
};

} // namespace kavri::features
