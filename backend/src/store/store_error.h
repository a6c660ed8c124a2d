#pragma once

#include <stdexcept>
#include <string>

namespace kavri::store {

class StoreError : public std::runtime_error {
public:
  StoreError(int sqlite_code, const std::string& message)
      : std::runtime_error(message), m_sqlite_code(sqlite_code) {}

  int sqlite_code() const { return m_sqlite_code; }

private:
  int m_sqlite_code = 0;
};

// A migration's transaction failed and was rolled back, so the database holds
// every migration before it and nothing of it.
class MigrationFailed : public StoreError {
public:
  MigrationFailed(std::string migration_name, const StoreError& cause)
      : StoreError(cause.sqlite_code(), cause.what()), m_migration_name(std::move(migration_name)) {}

  const std::string& migration_name() const { return m_migration_name; }

private:
  std::string m_migration_name;
};

} // namespace kavri::store
