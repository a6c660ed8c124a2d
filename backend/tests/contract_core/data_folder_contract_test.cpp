#include "support/backend_process.h"
#include "support/free_port.h"
#include "support/private_files.h"
#include "support/temporary_directory.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace kavri {
namespace {

namespace fs = std::filesystem;
using test_support::BackendProcess;
using test_support::ChildProcess;

std::string text_of(const fs::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void expect_private(const fs::path& root) {
  test_support::expect_private(root);
  for (const char* name : {"kavri.sqlite3", "kavri.sqlite3-wal", "kavri.sqlite3-shm", "kavri-backend.lock"}) {
    ASSERT_TRUE(fs::exists(root / name)) << name;
    test_support::expect_private(root / name);
  }
}

TEST(DataFolderContractTest, KeepsTheDataPrivateToItsUser) {
  if (const auto reason = test_support::privacy_not_visible()) {
    GTEST_SKIP() << *reason;
  }
  BackendProcess backend;
  ASSERT_EQ(backend.client().post("/users", {{"user_id", "ada"}, {"password", nullptr}}).status, 200);
  expect_private(backend.data_root());

  // A folder left readable by an earlier version is tightened at start-up.
  backend.kill();
  fs::permissions(backend.data_root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
  for (const char* name : {"kavri.sqlite3", "kavri.sqlite3-wal", "kavri.sqlite3-shm"}) {
    fs::permissions(backend.data_root() / name, fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);
  }
  backend.restart();
  expect_private(backend.data_root());
  EXPECT_EQ(backend.client().get("/users").json().size(), 1u);
}

TEST(DataFolderContractTest, RefusesAFolderAnotherLiveBackendHolds) {
  BackendProcess first;
  test_support::TemporaryDirectory scratch;
  const fs::path output = scratch.path() / "second.log";
  ChildProcess second(test_support::backend_executable(),
                      {"--host", "127.0.0.1", "--port", std::to_string(test_support::find_free_port())},
                      {{"KAVRI_INSTANCE_TOKEN", test_support::random_token()},
                       {"KAVRI_DATA_DIR", first.data_root().string()}},
                      output);
  EXPECT_NE(second.wait_for_exit(), 0);
  const std::string said = text_of(output);
  EXPECT_NE(said.find("is in use by another kavri-backend"), std::string::npos) << said;
  EXPECT_NE(said.find(first.data_root().string()), std::string::npos) << said;
  EXPECT_EQ(first.client().get("/status").status, 200) << "the first backend keeps its folder";

  // SIGKILL releases the lock with the process: the next launch takes the folder.
  first.restart();
  EXPECT_EQ(first.client().get("/status").status, 200);
}

} // namespace
} // namespace kavri
