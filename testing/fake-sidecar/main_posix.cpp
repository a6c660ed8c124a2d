// A stand-in for kavri-backend in the shell's tests. It is told what to do by
// its environment, which the shell passes on unchanged:
//   KAVRI_FAKE_SIDECAR_MODE        "stay" (default): run until killed;
//                                  "exit": exit at once with KAVRI_FAKE_SIDECAR_EXIT_CODE (default 3).
//   KAVRI_FAKE_SIDECAR_RECORD_DIR  when set, each launch first writes launch-<pid>.json there:
//                                  {"pid", "argv", "cwd", "environment"}.
// It writes one line to standard output and one to standard error so tests can
// see where those streams went.
#include "fake_sidecar.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <filesystem>

extern char** environ;

int main(int argc, char** argv) {
  // The shell puts its sidecar in a session of its own; should a test's shell
  // die without stopping it, this keeps the fake from outliving the test.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() == 1)
    return 4;

  kavri::fake_sidecar::Launch launch;
  launch.process_id = ::getpid();
  launch.arguments.assign(argv, argv + argc);
  std::error_code ignored;
  launch.working_directory = std::filesystem::current_path(ignored).string();
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const auto separator = text.find('=');
    launch.environment[text.substr(0, separator)] =
        separator == std::string::npos ? "" : text.substr(separator + 1);
  }
  if (const auto code = kavri::fake_sidecar::run(launch))
    return *code;
  for (;;)
    ::pause();
}
