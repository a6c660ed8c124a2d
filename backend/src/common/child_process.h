#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kavri::common {

// A started program with pipes to its three standard streams. The program is
// started from an argument vector, never through a shell, so nothing in the
// arguments is ever interpreted as shell syntax.
class ChildProcess {
public:
  ChildProcess(pid_t pid, int stdin_fd, int stdout_fd, int stderr_fd);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) = delete;
  // Kills and reaps a program that was never waited for, so no zombie is left.
  ~ChildProcess();

  pid_t pid() const { return m_pid; }
  int stdin_fd() const { return m_stdin_fd; }
  int stdout_fd() const { return m_stdout_fd; }
  int stderr_fd() const { return m_stderr_fd; }

  // Writes everything to the program's standard input; false when the program
  // closed it early (it exited or does not read).
  bool write_to_stdin(std::string_view data);
  void close_stdin();
  void close_output_pipes();

  void send_signal(int signal_number) const;
  // Blocks until the program ends; the exit code, or 128 + signal number when
  // a signal ended it (the shells' convention, so 137 means killed).
  int wait_for_exit();

private:
  pid_t m_pid = -1;
  int m_stdin_fd = -1;
  int m_stdout_fd = -1;
  int m_stderr_fd = -1;
  bool m_reaped = false;
  int m_exit_code = -1;
};

enum class StandardInput { Pipe, Empty };

// Starts argv[0] (looked up on PATH) with the given arguments. On failure the
// variant holds a human message such as "docker: No such file or directory".
std::variant<ChildProcess, std::string> start_process(const std::vector<std::string>& argv,
                                                      StandardInput standard_input);

struct CapturedOutput {
  int exit_code = -1;
  std::string standard_output;
  std::string standard_error;
  bool timed_out = false;
};

// Runs a short command to completion, killing it when the timeout passes.
std::variant<CapturedOutput, std::string> run_and_capture(const std::vector<std::string>& argv,
                                                          std::chrono::milliseconds timeout);

// The full path of an executable found on PATH, if any.
std::optional<std::string> find_on_path(std::string_view program_name);

} // namespace kavri::common
