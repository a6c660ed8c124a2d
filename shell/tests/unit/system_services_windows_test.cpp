/*
 * Tests the Windows system services against the real process. Environment variables must be read
 * as UTF-8. Random draws must differ, and the process id must match the system's. The resource
 * folder must hold the test executable. The data base folder must be the roaming one.
 */
#include "support/utf8_path.h"
#include "windows/windows_system_services.h"

#include <kavri/wide_text.h>

#include <gtest/gtest.h>
#include <windows.h>

namespace kavri::testing {
namespace {

TEST(WindowsSystemServicesTest, ReadsEnvironmentVariablesAsUtf8) {
  const struct {
    const char* description;
    const wchar_t* value; // nullptr: not set
    std::optional<std::string> expected;
  } cases[] = {
      {"not set", nullptr, std::nullopt},
      {"set but empty", L"", std::string()},
      {"plain", L"1", std::string("1")},
      {"outside ASCII", L"caf\u00e9 \u65e5\u672c", std::string("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac")},
  };
  // Longer than the first buffer the reader tries, so its retry with a larger buffer is exercised.
  const std::wstring long_value(1000, L'v');
  WindowsSystemServices system;
  for (const auto& test_case : cases) {
    // Passing nullptr deletes the variable and may report failure when it was not set, so only the
    // non-null cases must succeed.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KAVRI_SERVICES_TEST", test_case.value) || !test_case.value);
    EXPECT_EQ(system.environment_variable("KAVRI_SERVICES_TEST"), test_case.expected)
        << test_case.description;
  }
  ASSERT_TRUE(::SetEnvironmentVariableW(L"KAVRI_SERVICES_TEST", long_value.c_str()));
  // The lowercase name still finds the variable because Windows environment names ignore letter
  // case.
  EXPECT_EQ(system.environment_variable("kavri_services_test"), utf8_from_wide(long_value))
      << "longer than the first buffer, and named in another letter case";
  ::SetEnvironmentVariableW(L"KAVRI_SERVICES_TEST", nullptr);
}

TEST(WindowsSystemServicesTest, DrawsFreshRandomBitsAndKnowsItsProcess) {
  WindowsSystemServices system;
  const auto first = system.secure_random_128();
  const auto second = system.secure_random_128();
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_NE(first.value(), second.value());
  EXPECT_EQ(system.process_id(), ::GetCurrentProcessId());
}

TEST(WindowsSystemServicesTest, FindsTheExecutablesFolderAndTheRoamingDataFolder) {
  WindowsSystemServices system;
  const auto resources = system.resource_directory();
  ASSERT_TRUE(resources.ok()) << resources.error();
  // The test executable sits in the folder that resource_directory returns.
  EXPECT_TRUE(std::filesystem::exists(resources.value() / "shell_unit_tests.exe"))
      << utf8_from_path(resources.value());

  const auto data = system.user_data_base_directory();
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_TRUE(data.value().is_absolute());
  // The system names the same folder in APPDATA; LOCALAPPDATA is the other one.
  const auto roaming = system.environment_variable("APPDATA");
  ASSERT_TRUE(roaming.has_value());
  // equivalent compares the folders on disk, so different spellings of the same folder still
  // match.
  EXPECT_TRUE(std::filesystem::equivalent(data.value(), std::filesystem::u8path(*roaming)))
      << utf8_from_path(data.value()) << " is not " << *roaming;
  if (const auto local = system.environment_variable("LOCALAPPDATA")) {
    // Checks that the roaming folder was chosen and not the local one.
    EXPECT_FALSE(std::filesystem::equivalent(data.value(), std::filesystem::u8path(*local)));
  }
}

} // namespace
} // namespace kavri::testing
