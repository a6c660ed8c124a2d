#pragma once

#include "store/database.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavri::store {

// Why a copy was taken; part of its file name.
enum class BackupReason {
  upgrade, // before migrations changed an existing database
  manual,  // asked for by a person
  restore, // the state a restore replaced, so the restore can be undone
};

std::string_view backup_reason_name(BackupReason reason);

// One complete copy in the backups folder, as its name describes it.
struct BackupFile {
  std::string name;
  std::filesystem::path path;
  int schema_version = 0;
  // ISO-8601 UTC, to the second, e.g. "2026-12-15T23:00:00Z".
  std::string created_at;
  std::uintmax_t size_bytes = 0;
  BackupReason reason = BackupReason::manual;
};

// Share of a copy done, from 0 to 1.
using CopyProgress = std::function<void(double)>;

// The folder `backups/` in the data root, holding consistent copies of the
// database made with SQLite's online backup API. A copy is written under a
// temporary name and renamed when complete, so a killed process never leaves
// a half copy that looks like a backup; of each reason only the newest few
// are kept, older ones removed only once the new copy is complete.
class BackupFolder {
public:
  static constexpr const char* folder_name = "backups";
  static constexpr std::size_t kept_per_reason = 5;

  explicit BackupFolder(std::filesystem::path folder) : m_folder(std::move(folder)) {}

  const std::filesystem::path& path() const { return m_folder; }

  // Creates the folder (0700) and removes what an interrupted copy left.
  void prepare() const;
  // Every complete backup, newest first. Files whose names are not a
  // backup's are left out, so nothing else there can be restored or deleted.
  std::vector<BackupFile> list() const;
  // The listed backup of exactly this name.
  std::optional<BackupFile> find(std::string_view name) const;

  // Copies the live database (0600) in steps, letting other work use the
  // database between them; the copy is consistent as of its last step.
  // Throws StoreError, leaving no file behind. The backup named `spared` is
  // not removed to make room, whatever its age.
  BackupFile write(Database& database, BackupReason reason, const CopyProgress& on_progress = {},
                   std::string_view spared = {}) const;
  // Deletes one listed backup; false when no backup has this name.
  bool remove(std::string_view name) const;

private:
  void remove_older_than_kept(BackupReason reason, std::string_view spared) const;

  std::filesystem::path m_folder;
  // One copy at a time names and prunes files.
  mutable std::mutex m_mutex;
};

// Everything a restore must know of a backup before it replaces the live data.
struct BackupContents {
  std::vector<int> applied_versions;
};

// Opens a backup read-only and reads its schema record. Throws StoreError
// when the file is not a database this backend wrote.
BackupContents read_backup_contents(const std::filesystem::path& file);

// Replaces the live database's content with the backup's, through the online
// backup API into the open connection, so the running backend keeps working
// on the restored data. Holds the database for the whole copy. The caller
// applies the migrations the restored copy lacks.
void restore_backup(Database& database, const std::filesystem::path& file,
                    const CopyProgress& on_progress = {});

} // namespace kavri::store
