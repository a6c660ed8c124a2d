/*
 * Checks that the Linux data root uses XDG_DATA_HOME only when it is absolute and otherwise falls
 * back to .local/share under HOME.
 */
#include "fixtures/test_support.h"
#include "linux/linux_system_services.h"
#include "supervisor/launch_environment.h"

#include <gtest/gtest.h>

namespace kavri::testing {
namespace {

TEST(DataPaths, FollowTheXdgDataHomeElseTheHomeFolder) {
  struct Case {
    std::optional<std::string> data_home;
    std::string expected;
  };
  // A relative or empty XDG_DATA_HOME is ignored, so relative/data gives the same root as unset.
  const Case cases[]{
      {"/srv/data", "/srv/data/com.kavrichat.desktop/runtime"},
      {"relative/data", "/home/someone/.local/share/com.kavrichat.desktop/runtime"},
      {"", "/home/someone/.local/share/com.kavrichat.desktop/runtime"},
      {std::nullopt, "/home/someone/.local/share/com.kavrichat.desktop/runtime"},
  };
  ScopedEnvironmentVariable home("HOME", "/home/someone");
  LinuxSystemServices system;
  for (const auto& test_case : cases) {
    ScopedEnvironmentVariable data_home("XDG_DATA_HOME", test_case.data_home);
    auto base = system.user_data_base_directory();
    ASSERT_TRUE(base.ok());
    // The base folder passes through application_data_directory and data_root, which add the
    // identifier folder and then runtime.
    EXPECT_EQ(data_root(application_data_directory(base.value())).string(), test_case.expected)
        << test_case.data_home.value_or("<unset>");
  }
}

} // namespace
} // namespace kavri::testing
