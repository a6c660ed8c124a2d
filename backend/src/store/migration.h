#pragma once

#include <string>
#include <vector>

namespace kavri::store {

struct Migration {
  int version = 0;
  std::string name;
  std::string sql;
};

// The files of backend/src/store/migrations, compiled in, in version order.
const std::vector<Migration>& embedded_migrations();

} // namespace kavri::store
