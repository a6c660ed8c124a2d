#include "fixtures/test_support.h"
#include "support/utf8_path.h"
#include "windows/environment_block.h"
#include "windows/unique_handle.h"
#include "windows/windows_process_launcher.h"

#include <kavri/windows_command_line.h>

#include <gtest/gtest.h>
#include <windows.h>
#include <fstream>
#include <nlohmann/json.hpp>

namespace kavri::testing {
namespace {

std::filesystem::path fake_sidecar() { return std::filesystem::u8path(KAVRI_FAKE_SIDECAR_PATH); }

TEST(WindowsCommandLineTest, QuotesEachArgumentSoTheChildParsesItBack) {
  const struct {
    std::string argument;
    std::string quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\folder\\", "C:\\folder\\"},
      {"C:\\my folder\\", "\"C:\\my folder\\\\\""},
      {"back\\\\\"quote", "\"back\\\\\\\\\\\"quote\""},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& test_case : cases)
    EXPECT_EQ(quoted_windows_argument(test_case.argument), test_case.quoted) << test_case.argument;
  EXPECT_EQ(windows_command_line({"C:\\Program Files\\app.exe", "--port", "1 2"}),
            "\"C:\\Program Files\\app.exe\" --port \"1 2\"");
}

std::vector<std::wstring> block_entries(const std::wstring& block) {
  std::vector<std::wstring> entries;
  for (std::size_t position = 0; position < block.size() && block[position] != L'\0';) {
    const auto end = block.find(L'\0', position);
    entries.push_back(block.substr(position, end - position));
    position = end + 1;
  }
  return entries;
}

TEST(WindowsEnvironmentBlockTest, SetsOverTheInheritedOnesAndSortsWithoutRegardToCase) {
  const std::vector<std::wstring> inherited{L"=C:=C:\\work", L"Path=C:\\Windows", L"zeta=1", L"ALPHA=old",
                                            L"beta=2"};
  const auto block = windows_environment_block(
      inherited, {{L"PATH", L"D:\\tools"}, {L"alpha", L"first"}, {L"Gamma", L"3"}, {L"ALPHA", L"last"}});
  EXPECT_EQ(block_entries(block), (std::vector<std::wstring>{L"=C:=C:\\work", L"ALPHA=last", L"beta=2",
                                                             L"Gamma=3", L"PATH=D:\\tools", L"zeta=1"}));
  ASSERT_GE(block.size(), 2u);
  EXPECT_EQ(block.substr(block.size() - 2), std::wstring(2, L'\0')) << "an entry's null, then the block's";
  EXPECT_EQ(windows_environment_block({}, {}), std::wstring(2, L'\0'));
}

// A folder of its own under the system's temporary folder for each test.
class WindowsProcessLauncherTest : public ::testing::Test {
protected:
  WindowsProcessLauncherTest() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    m_folder = std::filesystem::temp_directory_path() /
               ("kavri-launcher-" + std::to_string(::GetCurrentProcessId()) + "-" + test->name());
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(records());
  }
  ~WindowsProcessLauncherTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  std::filesystem::path folder() const { return m_folder; }
  std::filesystem::path records() const { return m_folder / "records"; }

  LaunchCommand fake_sidecar_command(const std::string& mode) const {
    LaunchCommand command;
    command.program = fake_sidecar();
    command.working_directory = m_folder;
    command.environment = {{"KAVRI_FAKE_SIDECAR_RECORD_DIR", utf8_from_path(records())},
                           {"KAVRI_FAKE_SIDECAR_MODE", mode}};
    return command;
  }

  nlohmann::json record_of(std::int64_t process_id) const {
    const auto path = records() / ("launch-" + std::to_string(process_id) + ".json");
    if (!wait_until([&] { return std::filesystem::exists(path); }))
      return nullptr;
    return nlohmann::json::parse(read_text_file(path));
  }

  WindowsProcessLauncher launcher;

private:
  std::filesystem::path m_folder;
};

TEST_F(WindowsProcessLauncherTest, TheChildGetsItsArgumentsFolderAndMergedEnvironment) {
  const std::string unicode = "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac";
  ASSERT_TRUE(::SetEnvironmentVariableW(L"KAVRI_LAUNCHER_TEST_INHERITED", L"from the shell"));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"Kavri_Launcher_Test_Replaced", L"old"));
  auto command = fake_sidecar_command("exit");
  command.arguments = {"--host",         "127.0.0.1",       "",     "two words", "say \"hi\"",
                       "C:\\trailing\\", "C:\\my folder\\", unicode};
  command.environment.emplace_back("KAVRI_LAUNCHER_TEST_REPLACED", "new");
  command.environment.emplace_back("KAVRI_LAUNCHER_TEST_UNICODE", unicode);
  auto child = launcher.start(command);
  ::SetEnvironmentVariableW(L"KAVRI_LAUNCHER_TEST_INHERITED", nullptr);
  ::SetEnvironmentVariableW(L"Kavri_Launcher_Test_Replaced", nullptr);
  ASSERT_TRUE(child.ok()) << child.error();
  child.value()->wait_for_exit();

  const auto record = record_of(child.value()->id());
  ASSERT_FALSE(record.is_null());
  std::vector<std::string> expected_arguments{utf8_from_path(fake_sidecar())};
  expected_arguments.insert(expected_arguments.end(), command.arguments.begin(), command.arguments.end());
  EXPECT_EQ(record["argv"].get<std::vector<std::string>>(), expected_arguments);
  EXPECT_EQ(std::filesystem::u8path(record["cwd"].get<std::string>()), folder());

  const auto& environment = record["environment"];
  EXPECT_EQ(environment.value("KAVRI_LAUNCHER_TEST_INHERITED", "<unset>"), "from the shell");
  EXPECT_EQ(environment.value("KAVRI_LAUNCHER_TEST_UNICODE", "<unset>"), unicode);
  EXPECT_EQ(environment.value("KAVRI_LAUNCHER_TEST_REPLACED", "<unset>"), "new");
  EXPECT_FALSE(environment.contains("Kavri_Launcher_Test_Replaced"))
      << "one variable, whatever its letter case";
  EXPECT_TRUE(environment.contains("SystemRoot") || environment.contains("SYSTEMROOT"));
}

TEST_F(WindowsProcessLauncherTest, BothOutputStreamsGoToTheTruncatedLogFile) {
  const auto log = folder() / "backend.log";
  {
    std::ofstream earlier(log);
    earlier << std::string(4096, 'x');
  }
  auto command = fake_sidecar_command("exit");
  command.log_file = log;
  auto child = launcher.start(command);
  ASSERT_TRUE(child.ok()) << child.error();
  child.value()->wait_for_exit();
  // The child's C runtime writes its text-mode streams with Windows line ends.
  EXPECT_EQ(read_text_file(log), "fake sidecar standard output\r\nfake sidecar standard error\r\n");

  // Without a log file the streams go nowhere, and the child still runs to its end.
  command.log_file.reset();
  auto quiet = launcher.start(command);
  ASSERT_TRUE(quiet.ok()) << quiet.error();
  quiet.value()->wait_for_exit();
  EXPECT_FALSE(record_of(quiet.value()->id()).is_null());
}

TEST_F(WindowsProcessLauncherTest, TerminatesARunningChildAndReportsItsExit) {
  auto child = launcher.start(fake_sidecar_command("stay"));
  ASSERT_TRUE(child.ok()) << child.error();
  auto& process = *child.value();
  ASSERT_FALSE(record_of(process.id()).is_null());
  auto state = process.query_exit_state();
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ(state.value(), ExitState::Running);

  ASSERT_TRUE(process.terminate().ok());
  process.wait_for_exit();
  state = process.query_exit_state();
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ(state.value(), ExitState::Exited);
  EXPECT_TRUE(process.terminate().ok()) << "terminating an ended child has nothing left to do";
}

TEST_F(WindowsProcessLauncherTest, ReportsAProgramThatCannotStart) {
  auto command = fake_sidecar_command("exit");
  command.program = folder() / "missing" / "kavri-backend.exe";
  auto missing_program = launcher.start(command);
  ASSERT_FALSE(missing_program.ok());
  EXPECT_FALSE(missing_program.error().empty());

  command = fake_sidecar_command("exit");
  command.working_directory = folder() / "missing";
  EXPECT_FALSE(launcher.start(command).ok());

  command = fake_sidecar_command("exit");
  command.log_file = folder() / "missing" / "backend.log";
  EXPECT_FALSE(launcher.start(command).ok());
}

TEST_F(WindowsProcessLauncherTest, TheSidecarEndsWithAShellThatIsKilled) {
  LaunchCommand shell;
  shell.program = std::filesystem::u8path(KAVRI_SIDECAR_STARTER_PATH);
  shell.arguments = {utf8_from_path(fake_sidecar()), utf8_from_path(records())};
  shell.working_directory = folder();
  auto started = launcher.start(shell);
  ASSERT_TRUE(started.ok()) << started.error();

  std::int64_t sidecar_id = 0;
  ASSERT_TRUE(wait_until([&] {
    for (const auto& entry : std::filesystem::directory_iterator(records())) {
      const auto name = entry.path().filename().string();
      if (name.starts_with("launch-"))
        sidecar_id = std::stoll(name.substr(7));
    }
    return sidecar_id != 0;
  })) << "the stand-in shell started no sidecar";
  UniqueHandle sidecar(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(sidecar_id)));
  ASSERT_TRUE(sidecar) << "the sidecar ended before its shell";

  ASSERT_TRUE(started.value()->terminate().ok());
  const bool ended = ::WaitForSingleObject(sidecar.get(), 20000) == WAIT_OBJECT_0;
  if (!ended)
    ::TerminateProcess(sidecar.get(), 1);
  EXPECT_TRUE(ended) << "the sidecar outlived its shell";
}

TEST_F(WindowsProcessLauncherTest, ReservesALoopbackPort) {
  auto port = launcher.reserve_loopback_port();
  ASSERT_TRUE(port.ok()) << port.error();
  EXPECT_GT(port.value(), 0);
}

} // namespace
} // namespace kavri::testing
