#pragma once

#include "store/migration.h"
#include "store/statement.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3;

namespace kavri::store {

// The connection as work functions see it, only while they hold the database.
class Connection {
public:
  explicit Connection(sqlite3* handle) : m_handle(handle) {}

  Statement prepare(std::string_view sql) { return Statement(m_handle, sql); }
  // Runs one or more statements that take no parameters.
  void execute(std::string_view sql);
  // The same, telling after each statement how many of how many are done.
  void execute_each(std::string_view sql,
                    const std::function<void(std::size_t done, std::size_t total)>& on_statement_done);
  std::int64_t last_insert_id() const;
  int changes() const;

private:
  sqlite3* m_handle = nullptr;
};

// The one SQLite database under the data root, in WAL mode. Work runs while
// holding the database, so a write function sees and makes a consistent state:
// write() wraps its work in BEGIN IMMEDIATE ... COMMIT and rolls back when the
// work throws. Keep work short: no network calls inside.
class Database {
public:
  static constexpr const char* file_name = "kavri.sqlite3";

  // Opens (creating if needed) the database file and sets WAL mode,
  // synchronous=NORMAL (WAL keeps every commit across a killed process; only a
  // power cut may drop the last commits), foreign keys and a busy timeout.
  static std::unique_ptr<Database> open(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Applies, in version order, each migration not yet recorded in
  // schema_version, each in its own transaction, so a process killed half-way
  // leaves the last committed migration and redoes the rest at its next start.
  // `on_progress` hears the share of the pending work done (0 to 1) after
  // every statement. After an upgrade the write-ahead log, which a rebuilt
  // index fills with hundreds of megabytes, is emptied.
  // A migration whose statements fail throws MigrationFailed naming it.
  void apply_migrations(const std::vector<Migration>& migrations,
                        const std::function<void(double)>& on_progress = {});
  // Empty for a database no migration has touched yet.
  std::vector<int> applied_versions();

  template <typename Work>
  auto read(Work&& work) -> std::invoke_result_t<Work, Connection&> {
    std::lock_guard lock(m_mutex);
    Connection connection(m_handle);
    return work(connection);
  }

  template <typename Work>
  auto write(Work&& work) -> std::invoke_result_t<Work, Connection&> {
    std::lock_guard lock(m_mutex);
    return transaction(std::forward<Work>(work), DeletedText::may_linger);
  }

  // A write that deletes what someone wrote (a chat, a memory, a profile):
  // once it returns, no copy of the deleted text is left in any file of the
  // database, neither in the full-text indexes' older segments nor in the
  // write-ahead log's older page images. Freed pages themselves are already
  // overwritten (secure_delete). Throws a StoreError when another program
  // holds the log open too long to empty it; the deletion stays committed.
  template <typename Work>
  auto erase(Work&& work) -> std::invoke_result_t<Work, Connection&> {
    std::lock_guard lock(m_mutex);
    if constexpr (std::is_void_v<std::invoke_result_t<Work, Connection&>>) {
      transaction(std::forward<Work>(work), DeletedText::erased);
      empty_write_ahead_log();
    } else {
      auto result = transaction(std::forward<Work>(work), DeletedText::erased);
      empty_write_ahead_log();
      return result;
    }
  }

  // Lends the connection's SQLite handle, held like any other work, to what
  // the store does below SQL: the online backup API's consistent copies.
  template <typename Work>
  auto with_handle(Work&& work) -> std::invoke_result_t<Work, sqlite3*> {
    std::lock_guard lock(m_mutex);
    return work(m_handle);
  }

  // Copies every committed page into the database file and empties the
  // write-ahead log, whose older page images would still hold deleted text.
  void truncate_write_ahead_log();

private:
  enum class DeletedText { may_linger, erased };

  explicit Database(sqlite3* handle) : m_handle(handle) {}

  // BEGIN IMMEDIATE ... COMMIT around the work, rolled back when it throws.
  // Runs with m_mutex held.
  template <typename Work>
  auto transaction(Work&& work, DeletedText deleted_text) -> std::invoke_result_t<Work, Connection&> {
    Connection connection(m_handle);
    connection.execute("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<Work, Connection&>>) {
        work(connection);
        finish(connection, deleted_text);
      } else {
        auto result = work(connection);
        finish(connection, deleted_text);
        return result;
      }
    } catch (...) {
      rollback_quietly();
      throw;
    }
  }

  // One migration in its own transaction; `done` of `pending_count` went before.
  void apply_one(const Migration& migration, std::size_t done, std::size_t pending_count,
                 const std::function<void(double)>& on_progress);
  // Commits, first merging the full-text indexes when the work deleted text.
  void finish(Connection& connection, DeletedText deleted_text);
  // Runs with m_mutex held.
  void empty_write_ahead_log();
  void rollback_quietly();

  sqlite3* m_handle = nullptr;
  std::mutex m_mutex;
};

} // namespace kavri::store
