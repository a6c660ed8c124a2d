#include "common/data_folder.h"

#include "support/access_list_windows.h"
#include "support/private_files.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace kavri::common {
namespace {

namespace fs = std::filesystem;

TEST(PrivateDataRoot, LetsInOnlyTheUserAndTheSystemByTheAccessList) {
  test_support::TemporaryDirectory scratch;
  const fs::path root = scratch.path() / "made" / "root";
  const fs::path earlier = scratch.path() / "earlier";
  fs::create_directories(earlier);
  std::ofstream(earlier / "kept.db") << "data";

  make_private_data_root(root, {"kept.db"});
  make_private_data_root(earlier, {"kept.db", "missing.db"});
  std::ofstream(root / "new.db") << "data";
  fs::create_directories(root / "backups");
  std::ofstream(root / "backups" / "copy.db") << "data";

  EXPECT_FALSE(fs::exists(earlier / "missing.db")) << "a named file is tightened, never made";
  if (const auto reason = test_support::privacy_not_visible()) {
    GTEST_SKIP() << *reason;
  }

  const std::set<std::string> only_user_and_system{"allow:" + test_support::current_user_sid(),
                                                   "allow:S-1-5-18"};
  const struct {
    fs::path path;
    bool is_protected;
  } cases[] = {
      {root, true},
      {earlier, true},
      {earlier / "kept.db", true},
      {root / "new.db", false},
      {root / "backups", false},
      {root / "backups" / "copy.db", false},
  };
  for (const auto& test_case : cases) {
    const auto list = test_support::access_list_of(test_case.path);
    EXPECT_EQ(list.entries, only_user_and_system) << test_case.path;
    EXPECT_EQ(list.is_protected, test_case.is_protected) << test_case.path;
  }
}

} // namespace
} // namespace kavri::common
