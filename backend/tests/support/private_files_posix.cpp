#include "support/private_files.h"

#include <gtest/gtest.h>

namespace kavri::test_support {

namespace fs = std::filesystem;

std::optional<std::string> privacy_not_visible() { return std::nullopt; }

void expect_private(const fs::path& path) {
  const fs::perms mode = fs::status(path).permissions() & fs::perms::all;
  const fs::perms expected =
      fs::is_directory(path) ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(mode, expected) << path;
}

} // namespace kavri::test_support
