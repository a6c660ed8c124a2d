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

} // namespace kavri::store
