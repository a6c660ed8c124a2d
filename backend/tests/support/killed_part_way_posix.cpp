#include "support/killed_part_way.h"

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace kavri::test_support {

// A fork runs the part with everything the test had; nothing to prepare.
void killable_parts::prepare_to_run_a_part() {}

bool KillablePart::killed_part_way(const std::vector<std::string>& arguments) const {
  const Work* work = killable_parts::find(m_name);
  int signal_pipe[2];
  if (!work || pipe(signal_pipe) != 0) {
    return false;
  }
  const pid_t child = fork();
  if (child < 0) {
    return false;
  }
  if (child == 0) {
    close(signal_pipe[0]);
    try {
      (*work)(arguments, [&] {
        const char reached = 'k';
        if (write(signal_pipe[1], &reached, 1) == 1) {
          pause();
        }
      });
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  close(signal_pipe[1]);
  char reached = 0;
  const auto count = read(signal_pipe[0], &reached, 1);
  close(signal_pipe[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return count == 1;
}

} // namespace kavri::test_support
