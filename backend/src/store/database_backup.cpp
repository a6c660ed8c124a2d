#include "store/database_backup.h"

#include "common/clock.h"
#include "common/file_sync.h"
#include "common/log.h"
#include "common/utf8_path.h"
#include "store/store_error.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <regex>
#include <system_error>

#include <sqlite3.h>

namespace kavri::store {
namespace {

namespace fs = std::filesystem;

// About a mebibyte of 4 KiB pages per step: small enough that requests wait
// little between steps and progress moves, large enough to stay fast.
constexpr int pages_per_step = 256;
// Another program briefly holding a lock only delays a step this often.
constexpr int busy_retries = 200;
constexpr int busy_wait_milliseconds = 25;
constexpr const char* temporary_suffix = ".partial";

std::string_view name_prefix(BackupReason reason) {
  switch (reason) {
  case BackupReason::upgrade:
    return "before-upgrade";
  case BackupReason::manual:
    return "manual";
  case BackupReason::restore:
    return "before-restore";
  }
  return "manual";
}

const std::regex& backup_name_pattern() {
  static const std::regex pattern(
      R"(^(before-upgrade|manual|before-restore)-schema-([0-9]{3,9})-([0-9]{4})([0-9]{2})([0-9]{2})T([0-9]{2})([0-9]{2})([0-9]{2})Z(-([0-9]{1,4}))?\.db$)");
  return pattern;
}

struct ParsedName {
  BackupFile file;
  // Orders copies made within one second.
  int sequence = 1;
};

std::optional<ParsedName> parse_name(const fs::path& folder, const std::string& name) {
  std::smatch match;
  if (!std::regex_match(name, match, backup_name_pattern())) {
    return std::nullopt;
  }
  ParsedName parsed;
  parsed.file.name = name;
  parsed.file.path = folder / name;
  for (BackupReason reason : {BackupReason::upgrade, BackupReason::manual, BackupReason::restore}) {
    if (match[1].str() == name_prefix(reason)) {
      parsed.file.reason = reason;
    }
  }
  parsed.file.schema_version = std::stoi(match[2].str());
  parsed.file.created_at = match[3].str() + "-" + match[4].str() + "-" + match[5].str() + "T" +
                           match[6].str() + ":" + match[7].str() + ":" + match[8].str() + "Z";
  parsed.sequence = match[10].matched ? std::stoi(match[10].str()) : 1;
  return parsed;
}

std::string compact_utc_now() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm utc = common::utc_calendar_time(now);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

std::string zero_padded(int number, int width) {
  std::string text = std::to_string(number);
  return text.size() < static_cast<std::size_t>(width) ? std::string(width - text.size(), '0') + text : text;
}

// A name for a new copy made in the same second as others: numbered after
// every one of them, even after those since removed to make room, so that it
// sorts as the newest.
std::string free_name(const fs::path& folder, const std::string& stem) {
  int highest = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = common::utf8_of(entry.path().filename());
    if (name.size() > std::strlen(temporary_suffix) && name.ends_with(temporary_suffix)) {
      name.resize(name.size() - std::strlen(temporary_suffix));
    }
    if (auto parsed = parse_name(folder, name); parsed && name.starts_with(stem)) {
      highest = std::max(highest, parsed->sequence);
    }
  }
  return highest == 0 ? stem + ".db" : stem + "-" + std::to_string(highest + 1) + ".db";
}

// Throws unless `outcome` says `path` reached the disk.
void require_written(common::SyncOutcome outcome, const fs::path& path) {
  if (outcome == common::SyncOutcome::cannot_open) {
    throw StoreError(SQLITE_IOERR, "Cannot open " + common::utf8_of(path) + " to write it to disk.");
  }
  if (outcome == common::SyncOutcome::cannot_write) {
    throw StoreError(SQLITE_IOERR, "Cannot write " + common::utf8_of(path) + " to disk.");
  }
}

// A connection of the store's own, closed however the copy ends.
class OwnConnection {
public:
  OwnConnection(const fs::path& file, int flags) {
    const int result = sqlite3_open_v2(common::utf8_of(file).c_str(), &m_handle, flags, nullptr);
    if (result != SQLITE_OK) {
      const std::string detail = m_handle != nullptr ? sqlite3_errmsg(m_handle) : sqlite3_errstr(result);
      sqlite3_close(m_handle);
      m_handle = nullptr;
      throw StoreError(result, "Cannot open " + common::utf8_of(file) + ": " + detail);
    }
    sqlite3_busy_timeout(m_handle, 5000);
  }
  ~OwnConnection() { sqlite3_close(m_handle); }
  OwnConnection(const OwnConnection&) = delete;
  OwnConnection& operator=(const OwnConnection&) = delete;

  sqlite3* handle() const { return m_handle; }

private:
  sqlite3* m_handle = nullptr;
};

// Steps a backup from `source` to `destination` to its end. `hold` runs each
// step while the caller's locks allow it.
void copy_pages(sqlite3* destination, sqlite3* source, const std::function<int(std::function<int()>)>& hold,
                const CopyProgress& on_progress) {
  sqlite3_backup* backup = nullptr;
  hold([&] {
    backup = sqlite3_backup_init(destination, "main", source, "main");
    return 0;
  });
  if (backup == nullptr) {
    throw StoreError(sqlite3_errcode(destination),
                     std::string("The copy could not begin: ") + sqlite3_errmsg(destination));
  }
  int result = SQLITE_OK;
  int busy_in_a_row = 0;
  while (result == SQLITE_OK || result == SQLITE_BUSY || result == SQLITE_LOCKED) {
    double done = 0.0;
    result = hold([&] {
      const int step = sqlite3_backup_step(backup, pages_per_step);
      const int total = sqlite3_backup_pagecount(backup);
      done = total > 0 ? static_cast<double>(total - sqlite3_backup_remaining(backup)) / total : 1.0;
      return step;
    });
    if (result == SQLITE_BUSY || result == SQLITE_LOCKED) {
      if (++busy_in_a_row > busy_retries) {
        break;
      }
      sqlite3_sleep(busy_wait_milliseconds);
      continue;
    }
    busy_in_a_row = 0;
    if ((result == SQLITE_OK || result == SQLITE_DONE) && on_progress) {
      on_progress(done);
    }
  }
  hold([&] { return sqlite3_backup_finish(backup); });
  if (result != SQLITE_DONE) {
    throw StoreError(result, std::string("The copy failed: ") + sqlite3_errstr(result));
  }
}

// A complete copy of the live database in `temporary`, readable on its own.
void copy_live_database(Database& database, const fs::path& temporary, const CopyProgress& on_progress) {
  // Made here first so it is private whatever the process's mask.
  if (!common::create_private_file(temporary)) {
    throw StoreError(SQLITE_CANTOPEN, "Cannot create " + common::utf8_of(temporary) + ".");
  }
  {
    OwnConnection destination(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
    // A kill mid-copy leaves only the temporary file, removed at the next
    // start, so the copy needs no journal of its own.
    sqlite3_exec(destination.handle(), "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
    // The live connection is used only while the database is held, step by
    // step; its own writes in between reach the copy as well.
    sqlite3* source = database.with_handle([](sqlite3* handle) { return handle; });
    copy_pages(
        destination.handle(), source,
        [&](const std::function<int()>& step) {
          return database.with_handle([&](sqlite3*) { return step(); });
        },
        on_progress);
    // The copy took the live file's header, which marks it for a write-ahead
    // log: reading it would then leave -wal and -shm files beside it.
    char* message = nullptr;
    if (sqlite3_exec(destination.handle(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, &message) !=
        SQLITE_OK) {
      const std::string detail = message != nullptr ? message : "unknown error";
      sqlite3_free(message);
      throw StoreError(SQLITE_ERROR, "The copy could not be made standalone: " + detail);
    }
  }
  require_written(common::sync_file_to_disk(temporary), temporary);
}

} // namespace

std::string_view backup_reason_name(BackupReason reason) {
  switch (reason) {
  case BackupReason::upgrade:
    return "upgrade";
  case BackupReason::manual:
    return "manual";
  case BackupReason::restore:
    return "restore";
  }
  return "manual";
}

void BackupFolder::prepare() const {
  std::lock_guard lock(m_mutex);
  fs::create_directories(m_folder);
  fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::replace);
  for (const auto& entry : fs::directory_iterator(m_folder)) {
    const std::string name = common::utf8_of(entry.path().filename());
    if (name.find(temporary_suffix) != std::string::npos && !entry.is_directory()) {
      common::log_info("removing an unfinished backup copy: " + name);
      fs::remove(entry.path());
    }
  }
}

std::vector<BackupFile> BackupFolder::list() const {
  std::vector<ParsedName> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(m_folder, error)) {
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) {
      continue;
    }
    if (auto parsed = parse_name(m_folder, common::utf8_of(entry.path().filename()))) {
      parsed->file.size_bytes = entry.file_size(error);
      found.push_back(std::move(*parsed));
    }
  }
  std::sort(found.begin(), found.end(), [](const ParsedName& left, const ParsedName& right) {
    if (left.file.created_at != right.file.created_at) {
      return left.file.created_at > right.file.created_at;
    }
    if (left.sequence != right.sequence) {
      return left.sequence > right.sequence;
    }
    return left.file.name > right.file.name;
  });
  std::vector<BackupFile> backups;
  for (auto& parsed : found) {
    backups.push_back(std::move(parsed.file));
  }
  return backups;
}

std::optional<BackupFile> BackupFolder::find(std::string_view name) const {
  for (auto& backup : list()) {
    if (backup.name == name) {
      return backup;
    }
  }
  return std::nullopt;
}

BackupFile BackupFolder::write(Database& database, BackupReason reason, const CopyProgress& on_progress,
                               std::string_view spared) const {
  std::lock_guard lock(m_mutex);
  fs::create_directories(m_folder);
  fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::replace);
  const auto versions = database.applied_versions();
  const int schema_version = versions.empty() ? 0 : versions.back();
  const std::string stem = std::string(name_prefix(reason)) + "-schema-" + zero_padded(schema_version, 3) +
                           "-" + compact_utc_now();
  const std::string name = free_name(m_folder, stem);
  const fs::path temporary = m_folder / (name + temporary_suffix);
  try {
    copy_live_database(database, temporary, on_progress);
    fs::rename(temporary, m_folder / name);
    require_written(common::sync_folder_to_disk(m_folder), m_folder);
  } catch (...) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
  remove_older_than_kept(reason, spared);
  auto parsed = parse_name(m_folder, name);
  parsed->file.size_bytes = fs::file_size(parsed->file.path);
  return parsed->file;
}

bool BackupFolder::remove(std::string_view name) const {
  std::lock_guard lock(m_mutex);
  const auto backup = find(name);
  if (!backup) {
    return false;
  }
  fs::remove(backup->path);
  return true;
}

void BackupFolder::remove_older_than_kept(BackupReason reason, std::string_view spared) const {
  std::size_t kept = 0;
  for (const auto& backup : list()) {
    if (backup.reason != reason || backup.name == spared) {
      continue;
    }
    if (++kept > kept_per_reason) {
      std::error_code error;
      fs::remove(backup.path, error);
      if (error) {
        common::log_error("could not remove the old backup " + backup.name + ": " + error.message());
      }
    }
  }
}

BackupContents read_backup_contents(const fs::path& file) {
  OwnConnection connection(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
  BackupContents contents;
  auto fail = [&](const std::string& what) {
    throw StoreError(sqlite3_errcode(connection.handle()), what + ": " + sqlite3_errmsg(connection.handle()));
  };
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection.handle(), "PRAGMA quick_check", -1, &statement, nullptr) != SQLITE_OK) {
    fail("The backup cannot be read");
  }
  std::string verdict;
  if (sqlite3_step(statement) == SQLITE_ROW) {
    verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  if (verdict != "ok") {
    throw StoreError(SQLITE_CORRUPT,
                     "The backup is damaged (" + (verdict.empty() ? "unreadable" : verdict) + ").");
  }
  if (sqlite3_prepare_v2(connection.handle(), "SELECT version FROM schema_version ORDER BY version", -1,
                         &statement, nullptr) != SQLITE_OK) {
    fail("The file holds no schema record, so it is not a Kavri backup");
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    contents.applied_versions.push_back(sqlite3_column_int(statement, 0));
  }
  sqlite3_finalize(statement);
  return contents;
}

void restore_backup(Database& database, const fs::path& file, const CopyProgress& on_progress) {
  OwnConnection source(file, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
  database.with_handle([&](sqlite3* destination) {
    copy_pages(
        destination, source.handle(), [](const std::function<int()>& step) { return step(); }, on_progress);
  });
  // The log holds the replaced data's pages until it is emptied.
  database.truncate_write_ahead_log();
}

} // namespace kavri::store
