#include "support/killed_part_way.h"

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace kavri::test_support {

bool killed_part_way(const std::function<void(const std::function<void()>& stop_here)>& work) {
  int signal_pipe[2];
  if (pipe(signal_pipe) != 0) {
    return false;
  }
  const pid_t child = fork();
  if (child < 0) {
    return false;
  }
  if (child == 0) {
    close(signal_pipe[0]);
    try {
      work([&] {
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
