#include "features/runner/code_runner.h"
#include "features/runner/host_sandbox.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

using namespace kavri::runner;

namespace {

// PATH, as the system keeps it, set for one test.
class ScopedPath {
public:
  explicit ScopedPath(const std::wstring& value) {
    DWORD length = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    m_saved.resize(length);
    m_saved.resize(::GetEnvironmentVariableW(L"PATH", m_saved.data(), length));
    ::SetEnvironmentVariableW(L"PATH", value.c_str());
  }
  ~ScopedPath() { ::SetEnvironmentVariableW(L"PATH", m_saved.c_str()); }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

private:
  std::wstring m_saved;
};

} // namespace

// Windows has no host sandbox: without Docker the runner says what the Linux
// build says of Docker, and runs nothing.
TEST(RunnerOnWindows, WithoutDockerSaysItCannotRunCodeAndRunsNothing) {
  EXPECT_EQ(make_host_sandbox("bwrap", SandboxLimits{}), nullptr);

  const auto empty_folder = std::filesystem::temp_directory_path() / "kavri-runner-no-docker";
  std::filesystem::create_directories(empty_folder);
  ScopedPath path(empty_folder.wstring());
  CodeRunner runner(RunnerSettings{});
  const std::string reason =
      "The Docker command-line tool (docker) was not found on PATH. Install Docker to run code.";

  auto status = runner.availability();
  EXPECT_FALSE(status.available);
  EXPECT_EQ(status.reason, reason);
  auto python = *find_sandbox_language("python");
  EXPECT_EQ(runner.availability_for(python).reason, reason);
  EXPECT_TRUE(runner.runnable_languages().empty());

  auto started = runner.start(python, "print(1)");
  ASSERT_TRUE(std::holds_alternative<std::string>(started));
  EXPECT_EQ(std::get<std::string>(started), reason);
  std::filesystem::remove_all(empty_folder);
}
