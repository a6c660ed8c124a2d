#include "store/database.h"

#include "common/clock.h"
#include "common/log.h"
#include "common/utf8_path.h"
#include "store/full_text_indexes.h"
#include "store/store_error.h"
#include "store/symbol_words.h"

#include <algorithm>
#include <set>

#include <sqlite3.h>

namespace kavri::store {

void Connection::execute(std::string_view sql) {
  const std::string text(sql);
  char* message = nullptr;
  const int result = sqlite3_exec(m_handle, text.c_str(), nullptr, nullptr, &message);
  if (result != SQLITE_OK) {
    std::string detail = message != nullptr ? message : sqlite3_errstr(result);
    sqlite3_free(message);
    throw StoreError(result, "SQL failed: " + detail);
  }
}

namespace {

// The statements of a migration script, split where SQLite itself sees one
// end (a trigger's body keeps its inner semicolons).
std::vector<std::string> statements_of(std::string_view sql) {
  std::vector<std::string> statements;
  std::string pending;
  for (char character : sql) {
    pending += character;
    if (character == ';' && sqlite3_complete(pending.c_str()) != 0) {
      statements.push_back(std::move(pending));
      pending.clear();
    }
  }
  if (pending.find_first_not_of(" \t\r\n") != std::string::npos) {
    statements.push_back(std::move(pending));
  }
  return statements;
}

} // namespace

void Connection::execute_each(
    std::string_view sql, const std::function<void(std::size_t done, std::size_t total)>& on_statement_done) {
  const auto statements = statements_of(sql);
  for (std::size_t index = 0; index < statements.size(); ++index) {
    execute(statements[index]);
    if (on_statement_done) {
      on_statement_done(index + 1, statements.size());
    }
  }
}

std::int64_t Connection::last_insert_id() const { return sqlite3_last_insert_rowid(m_handle); }

int Connection::changes() const { return sqlite3_changes(m_handle); }

std::unique_ptr<Database> Database::open(const std::filesystem::path& file) {
  sqlite3* handle = nullptr;
  // SQLite takes file names in UTF-8 on every system.
  const int result =
      sqlite3_open_v2(common::utf8_of(file).c_str(), &handle,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (result != SQLITE_OK) {
    const std::string detail = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(result);
    sqlite3_close(handle);
    throw StoreError(result, "Opening the database " + common::utf8_of(file) + " failed: " + detail);
  }
  std::unique_ptr<Database> database(new Database(handle));
  sqlite3_busy_timeout(handle, 5000);
  register_symbol_word_functions(handle);
  Connection connection(handle);
  connection.execute("PRAGMA journal_mode=WAL");
  connection.execute("PRAGMA synchronous=NORMAL");
  connection.execute("PRAGMA foreign_keys=ON");
  // Deleted chats, memories and password hashes are overwritten on disk
  // instead of lingering in free pages until something reuses them.
  connection.execute("PRAGMA secure_delete=ON");
  // Scratch tables (search snippets copy message text) and sorts stay in
  // memory instead of temporary files that deleted text could outlive.
  connection.execute("PRAGMA temp_store=MEMORY");
  // A process killed between a deletion and the emptying of the log left
  // older copies of the deleted text there.
  try {
    database->truncate_write_ahead_log();
  } catch (const StoreError& error) {
    common::log_error(error.what());
  }
  return database;
}

Database::~Database() { sqlite3_close(m_handle); }

void Database::truncate_write_ahead_log() {
  std::lock_guard lock(m_mutex);
  empty_write_ahead_log();
}

void Database::finish(Connection& connection, DeletedText deleted_text) {
  if (deleted_text == DeletedText::erased) {
    merge_full_text_indexes(connection);
  }
  connection.execute("COMMIT");
}

void Database::empty_write_ahead_log() {
  // This connection is the backend's only one, so whoever blocks the
  // checkpoint is another program reading the file (a backup, a test's
  // second connection); each attempt waits up to the busy timeout for it.
  constexpr int attempts = 3;
  int result = SQLITE_OK;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    result = sqlite3_wal_checkpoint_v2(m_handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (result != SQLITE_BUSY && result != SQLITE_LOCKED) {
      break;
    }
  }
  if (result != SQLITE_OK) {
    throw StoreError(result, std::string("The write-ahead log could not be emptied, so it may still hold "
                                         "older copies of deleted data (") +
                                 sqlite3_errstr(result) + "). Close other programs reading the database.");
  }
}

void Database::rollback_quietly() {
  if (sqlite3_get_autocommit(m_handle) == 0) {
    sqlite3_exec(m_handle, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

std::vector<int> Database::applied_versions() {
  return read([](Connection& connection) {
    std::vector<int> versions;
    auto table =
        connection.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'");
    if (!table.step()) {
      return versions;
    }
    auto statement = connection.prepare("SELECT version FROM schema_version ORDER BY version");
    while (statement.step()) {
      versions.push_back(static_cast<int>(statement.integer(0)));
    }
    return versions;
  });
}

void Database::apply_migrations(const std::vector<Migration>& migrations,
                                const std::function<void(double)>& on_progress) {
  std::set<int> seen;
  for (const auto& migration : migrations) {
    if (!seen.insert(migration.version).second) {
      throw StoreError(SQLITE_ERROR, "Two migrations share the version " + std::to_string(migration.version));
    }
  }
  write([](Connection& connection) {
    connection.execute(
        "CREATE TABLE IF NOT EXISTS schema_version ("
        " version INTEGER PRIMARY KEY,"
        " name TEXT NOT NULL,"
        " applied_at TEXT NOT NULL)");
  });
  const auto applied_list = applied_versions();
  const std::set<int> applied(applied_list.begin(), applied_list.end());

  std::vector<const Migration*> pending;
  for (const auto& migration : migrations) {
    if (!applied.contains(migration.version)) {
      pending.push_back(&migration);
    }
  }
  std::sort(pending.begin(), pending.end(),
            [](const Migration* left, const Migration* right) { return left->version < right->version; });
  for (std::size_t done = 0; done < pending.size(); ++done) {
    const Migration* migration = pending[done];
    try {
      apply_one(*migration, done, pending.size(), on_progress);
    } catch (const StoreError& error) {
      throw MigrationFailed(migration->name, error);
    }
    common::log_info("applied schema migration " + migration->name);
  }
  if (!pending.empty()) {
    truncate_write_ahead_log();
  }
  if (on_progress) {
    on_progress(1.0);
  }
}

void Database::apply_one(const Migration& migration, std::size_t done, std::size_t pending_count,
                         const std::function<void(double)>& on_progress) {
  write([&](Connection& connection) {
    connection.execute_each(migration.sql, [&](std::size_t statements_done, std::size_t statement_count) {
      if (on_progress) {
        const double share = static_cast<double>(statements_done) / static_cast<double>(statement_count);
        on_progress((static_cast<double>(done) + share) / static_cast<double>(pending_count));
      }
    });
    connection.prepare("INSERT INTO schema_version (version, name, applied_at) VALUES (?1, ?2, ?3)")
        .bind(1, migration.version)
        .bind(2, migration.name)
        .bind(3, common::now_iso8601_utc())
        .run();
  });
}

} // namespace kavri::store
