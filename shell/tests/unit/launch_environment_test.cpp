#include "supervisor/launch_environment.h"

#include <gtest/gtest.h>
#include <map>

namespace kavri::testing {
namespace {

// Folders named in UTF-8, as every text in the shell is.
std::filesystem::path folder(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

class EnvironmentOnly : public SystemServices {
public:
  explicit EnvironmentOnly(std::map<std::string, std::string> variables)
      : m_variables(std::move(variables)) {}
  std::optional<std::string> environment_variable(std::string_view name) const override {
    const auto found = m_variables.find(std::string(name));
    return found == m_variables.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  std::uint32_t process_id() const override { return 1; }
  Result<std::array<std::uint8_t, 16>> secure_random_128() override { return std::array<std::uint8_t, 16>{}; }
  Result<std::filesystem::path> resource_directory() const override { return Failure{"none"}; }
  Result<std::filesystem::path> user_data_base_directory() const override { return Failure{"none"}; }
  void pause(std::chrono::milliseconds) override {}

private:
  std::map<std::string, std::string> m_variables;
};

// A user's name outside ASCII and outside any one legacy code page.
const std::string unusual = "Jos\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac";

TEST(LaunchEnvironmentTest, FoldersOutsideAsciiReachTheSidecarInUtf8) {
  const auto project = folder("app-" + unusual);
  const auto root = folder("data-" + unusual) / "runtime";
  const auto assignments = launch_environment(4000, "token", project, root, std::nullopt);
  const std::map<std::string, std::string> values(assignments.begin(), assignments.end());
  EXPECT_EQ(values.at("KAVRI_PROJECT_ROOT"), "app-" + unusual);
  EXPECT_EQ(values.at("KAVRI_PROMPT_DIR"), utf8_of(project / "prompts"));
  EXPECT_EQ(values.at("KAVRI_DATA_DIR"), utf8_of(root));
  EXPECT_NE(values.at("KAVRI_DATA_DIR").find(unusual), std::string::npos);
  EXPECT_NE(values.at("MEM0_HISTORY_DB").find(unusual), std::string::npos);
}

TEST(LaunchEnvironmentTest, ABrowserFolderOutsideAsciiIsFoundAndHandedOverInUtf8) {
  const auto local = std::filesystem::temp_directory_path() / folder("kavri-local-" + unusual);
  std::filesystem::create_directories(local / "ms-playwright");
  const auto found = find_browsers_path(EnvironmentOnly({{"LOCALAPPDATA", utf8_of(local)}}));
  const auto own = find_browsers_path(EnvironmentOnly({{"PLAYWRIGHT_BROWSERS_PATH", utf8_of(local)}}));
  std::filesystem::remove_all(local);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, utf8_of(local / "ms-playwright"));
  ASSERT_TRUE(own.has_value()) << "an existing own path is passed on";
  EXPECT_EQ(*own, utf8_of(local));
}

} // namespace
} // namespace kavri::testing
