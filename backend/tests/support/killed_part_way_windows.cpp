#include "support/killed_part_way.h"

#include "common/child_process.h"
#include "common/wide_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace kavri::test_support {
namespace {

// Windows cannot fork: the test program starts itself again with this
// argument, the part's name and its arguments, and that copy runs the part
// before any test. It says on standard error when it reached the point to
// cut it off, then waits there for the kill.
constexpr std::wstring_view part_argument = L"--kavri-killable-part";
constexpr std::string_view reached_marker = "kavri-killable-part: reached\n";

std::string own_executable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      throw std::runtime_error("no path of the test program: " + common::system_error_text(::GetLastError()));
    }
    if (length < path.size()) {
      path.resize(length);
      return common::utf8_from_wide(path);
    }
    path.resize(path.size() * 2);
  }
}

[[noreturn]] void wait_to_be_killed() {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), reached_marker.data(),
              static_cast<DWORD>(reached_marker.size()), &written, nullptr);
  // The parent keeps standard input open until it has killed this process;
  // should the parent die first, the input ends and so does this.
  char ignored[64];
  DWORD read = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &read, nullptr) && read > 0) {
  }
  std::_Exit(0);
}

// In a copy started to run a part: runs it and ends the process, so that no
// test runs. Set up before the tests, once every part is defined.
class PartRunner : public ::testing::Environment {
public:
  void SetUp() override {
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!words) {
      return;
    }
    std::vector<std::string> arguments;
    int position = 0;
    while (position < count && words[position] != part_argument) {
      ++position;
    }
    if (position + 1 >= count) {
      ::LocalFree(words);
      return;
    }
    const std::string name = common::utf8_from_wide(words[position + 1]);
    for (int index = position + 2; index < count; ++index) {
      arguments.push_back(common::utf8_from_wide(words[index]));
    }
    ::LocalFree(words);
    const KillablePart::Work* work = killable_parts::find(name);
    if (!work) {
      std::cerr << "no killable part is named " << name << "\n";
      std::_Exit(3);
    }
    try {
      (*work)(arguments, [] { wait_to_be_killed(); });
    } catch (const std::exception& error) {
      std::cerr << "the killable part " << name << " failed: " << error.what() << "\n";
      std::_Exit(2);
    }
    std::_Exit(0);
  }
};

} // namespace

void killable_parts::prepare_to_run_a_part() { ::testing::AddGlobalTestEnvironment(new PartRunner); }

bool KillablePart::killed_part_way(const std::vector<std::string>& arguments) const {
  // The copy needs one test selected, or it sets up no environment; it ends
  // before running that test.
  std::string filter = "--gtest_filter=*";
  if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
    filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  }
  std::vector<std::string> argv = {own_executable(), filter, common::utf8_from_wide(part_argument), m_name};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto started = common::start_process(argv, common::StandardInput::Pipe);
  if (auto* failure = std::get_if<std::string>(&started)) {
    std::cerr << "the killable part " << m_name << " did not start: " << *failure << "\n";
    return false;
  }
  auto& child = std::get<common::ChildProcess>(started);
  std::string output;
  std::string errors;
  bool reached = false;
  {
    common::PipeReader reader({child.stdout_pipe(), child.stderr_pipe()});
    while (!reached && !reader.all_ended()) {
      const auto next = reader.next(std::nullopt);
      if (next.kind != common::PipeReader::Result::Kind::Data) {
        continue;
      }
      (next.pipe == 0 ? output : errors) += next.data;
      reached = errors.find(reached_marker) != std::string::npos;
    }
  }
  child.kill();
  child.close_stdin();
  child.close_output_pipes();
  child.wait_for_exit();
  if (!reached) {
    std::cerr << "the killable part " << m_name << " ended before its stop; its output:\n"
              << output << errors;
  }
  return reached;
}

} // namespace kavri::test_support
