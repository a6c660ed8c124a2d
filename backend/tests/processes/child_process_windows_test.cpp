#include "common/child_process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

using namespace kavri::common;

namespace {

const std::string stand_in = KAVRI_PROCESS_STAND_IN;

std::string without_extension(const std::string& path) { return path.substr(0, path.rfind('.')); }

} // namespace

TEST(ChildProcessOnWindows, FindsAProgramNamedWithoutItsExtensionThroughPathext) {
  ASSERT_EQ(std::filesystem::path(stand_in).extension(), ".exe");
  auto found = find_on_path(without_extension(stand_in));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(std::filesystem::path(*found).filename(), std::filesystem::path(stand_in).filename());

  auto captured = run_and_capture({without_extension(stand_in), "exit", "4"}, std::chrono::seconds(60));
  ASSERT_TRUE(std::holds_alternative<CapturedOutput>(captured)) << std::get<std::string>(captured);
  EXPECT_EQ(std::get<CapturedOutput>(captured).exit_code, 4);
}

// cmd.exe reads a batch file's arguments by rules of its own, which the
// quoting does not cover: such a program must never start.
TEST(ChildProcessOnWindows, RefusesBatchFiles) {
  const auto folder = std::filesystem::temp_directory_path() / "kavri-batch-refused";
  std::filesystem::create_directories(folder);
  for (const char* name : {"tool.cmd", "tool.BAT"}) {
    const auto script = folder / name;
    std::ofstream(script) << "@echo started\r\n";
    auto started = start_process({script.string(), "a&b"}, StandardInput::Empty);
    ASSERT_TRUE(std::holds_alternative<std::string>(started)) << name;
    EXPECT_NE(std::get<std::string>(started).find("batch files are not started"), std::string::npos)
        << std::get<std::string>(started);
  }
  std::filesystem::remove_all(folder);
}

// The shell runs the backend in a kill-on-close job of its own, so the
// backend's children land in a job inside that one.
TEST(ChildProcessOnWindows, StartsChildrenWhenThisProcessRunsInAJobItself) {
  HANDLE outer = ::CreateJobObjectW(nullptr, nullptr);
  ASSERT_NE(outer, nullptr);
  ASSERT_TRUE(::AssignProcessToJobObject(outer, ::GetCurrentProcess())) << ::GetLastError();

  auto captured = run_and_capture({stand_in, "exit", "5"}, std::chrono::seconds(60));
  ASSERT_TRUE(std::holds_alternative<CapturedOutput>(captured)) << std::get<std::string>(captured);
  EXPECT_EQ(std::get<CapturedOutput>(captured).exit_code, 5);
  ::CloseHandle(outer);
}
