#include "common/data_folder.h"

#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kavri::common {
namespace {

namespace fs = std::filesystem;

fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

TEST(PrivateDataRoot, MakesTheRootAndItsFilesTheUsersAlone) {
  test_support::TemporaryDirectory scratch;
  const fs::path root = scratch.path() / "made" / "root";
  const fs::path earlier = scratch.path() / "earlier";
  fs::create_directories(earlier);
  std::ofstream(earlier / "kept.db") << "data";
  fs::permissions(earlier, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(earlier / "kept.db",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

  make_private_data_root(root, {"kept.db"});
  make_private_data_root(earlier, {"kept.db", "missing.db"});

  const struct {
    fs::path path;
    fs::perms mode;
  } cases[] = {
      {root, fs::perms::owner_all},
      {earlier, fs::perms::owner_all},
      {earlier / "kept.db", fs::perms::owner_read | fs::perms::owner_write},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(mode_of(test_case.path), test_case.mode) << test_case.path;
  }
  EXPECT_FALSE(fs::exists(earlier / "missing.db")) << "a named file is tightened, never made";
  std::ofstream(root / "new.db") << "data";
  EXPECT_EQ(mode_of(root / "new.db"), fs::perms::owner_read | fs::perms::owner_write)
      << "a file made later is private too";
}

} // namespace
} // namespace kavri::common
