#include "fixtures/test_support.h"
#include "linux/linux_process_launcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <fstream>
#include <string>

namespace kavri::testing {
namespace {

// Gone, or a zombie nobody has reaped yet: either way it no longer runs.
bool has_ended(pid_t process_id) {
  if (::kill(process_id, 0) != 0 && errno == ESRCH)
    return true;
  std::ifstream stat("/proc/" + std::to_string(process_id) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto state = line.rfind(") ");
  return state == std::string::npos || line.substr(state + 2, 1) == "Z";
}

// A shell that starts a long-lived child, tells its id through `pipe_write`
// and waits to be killed. Runs in a forked test process.
[[noreturn]] void run_shell_that_starts(int pipe_write) {
  LinuxProcessLauncher launcher;
  LaunchCommand command;
  command.program = "/bin/sleep";
  command.arguments = {"600"};
  command.working_directory = "/";
  auto started = launcher.start(command);
  const std::int64_t child = started.ok() ? started.value()->id() : -1;
  [[maybe_unused]] const auto written = ::write(pipe_write, &child, sizeof child);
  while (true)
    ::pause();
}

TEST(LinuxProcessLauncherTest, TheSidecarEndsWithAShellKilledBySigkill) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t shell = ::fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    ::close(ends[0]);
    run_shell_that_starts(ends[1]);
  }
  ::close(ends[1]);
  std::int64_t child = -1;
  ASSERT_EQ(::read(ends[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  ::close(ends[0]);
  ASSERT_GT(child, 0);
  EXPECT_FALSE(has_ended(static_cast<pid_t>(child)));

  ASSERT_EQ(::kill(shell, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(shell, &status, 0), shell);
  const bool ended = wait_until([&] { return has_ended(static_cast<pid_t>(child)); });
  if (!ended)
    ::kill(static_cast<pid_t>(child), SIGKILL);
  EXPECT_TRUE(ended) << "the sidecar outlived its shell";
}

TEST(LinuxProcessLauncherTest, ReportsAProgramThatCannotStart) {
  LinuxProcessLauncher launcher;
  LaunchCommand command;
  command.program = "/nonexistent/kavri-backend";
  command.working_directory = "/";
  EXPECT_FALSE(launcher.start(command).ok());
  command.program = "/bin/true";
  command.working_directory = "/nonexistent-folder";
  EXPECT_FALSE(launcher.start(command).ok());
}

} // namespace
} // namespace kavri::testing
