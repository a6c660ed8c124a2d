#include "app/running_application.h"
#include "store/migration.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kavri::app_test {
namespace {

// The system's own command interpreter, which is on every Windows machine,
// written with forward slashes as the settings take a full path.
std::string system_program() {
  const char* system_root = std::getenv("SystemRoot");
  std::string path =
      std::string(system_root != nullptr ? system_root : "C:\\Windows") + "\\System32\\cmd.exe";
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Windows has no sandbox to contain a tool server's command: the server may be
// set up, but starting it is refused with the reason, and nothing runs.
TEST(ToolServerRefusal, ACommandServerIsRefusedWithTheReasonWhenStarted) {
  const std::string command = system_program();
  ASSERT_TRUE(std::filesystem::is_regular_file(command)) << command;
  test_support::TemporaryDirectory data_root;
  RunningApplication application(data_root.path(), store::embedded_migrations());
  ASSERT_TRUE(application.prepared());
  const auto client = application.client();

  const auto added = client.post("/tools/servers", {{"name", "shell"}, {"command", command}});
  ASSERT_EQ(added.status, 201) << added.body;
  const std::string id = added.json().value("id", "");
  EXPECT_EQ(added.json().value("state", ""), "stopped");

  const auto started = client.post("/tools/servers/" + id + "/start");
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_EQ(started.json().value("state", ""), "failed");
  EXPECT_EQ(started.json().value("state_detail", ""),
            "The sandbox did not start: this system has no sandbox to contain a tool server's command, and "
            "it never runs one without. Tool servers reached over HTTP still work.");
  EXPECT_TRUE(started.json()["tools"].empty());
}

} // namespace
} // namespace kavri::app_test
