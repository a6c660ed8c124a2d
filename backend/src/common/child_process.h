#pragma once

#include "common/pipe_io.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kavri::common {

// How the system knows a started program: on POSIX its process id (in
// `process`); on Windows its process handle and the kill-on-close job object
// it runs in, which takes everything the program starts along with it.
struct ProcessHandles {
  std::intptr_t process = -1;
  std::intptr_t job = -1;
};

// A started program with pipes to its three standard streams. The program is
// started from an argument vector, never through a shell, so nothing in the
// arguments is ever interpreted as shell syntax.
class ChildProcess {
public:
  ChildProcess(ProcessHandles handles, PipeHandle stdin_pipe, PipeHandle stdout_pipe, PipeHandle stderr_pipe);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) = delete;
  // Kills and reaps a program that was never waited for, so no zombie is left.
  ~ChildProcess();

  // no_pipe once closed. A reader of its own (a protocol client) uses these directly.
  PipeHandle stdin_pipe() const { return m_stdin; }
  PipeHandle stdout_pipe() const { return m_stdout; }
  PipeHandle stderr_pipe() const { return m_stderr; }

  // Writes everything to the program's standard input; false when the program
  // closed it early (it exited or does not read).
  bool write_to_stdin(std::string_view data);
  void close_stdin();
  void close_output_pipes();

  // Ends the program at once, whatever it is doing: SIGKILL on POSIX; on
  // Windows the whole job, with everything the program started.
  void kill() const;
  // Blocks until the program ends; the exit code, or 128 + signal number when
  // a signal ended it (the shells' convention, so 137 means killed; a program
  // killed on Windows ends with 137 too).
  int wait_for_exit();

private:
  // Windows: the process and job handles; nothing to do on POSIX.
  void release_handles();

  ProcessHandles m_handles;
  PipeHandle m_stdin = no_pipe;
  PipeHandle m_stdout = no_pipe;
  PipeHandle m_stderr = no_pipe;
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

// The full path of an executable found on PATH, if any. On Windows a name
// without an extension is tried with each of PATHEXT's.
std::optional<std::string> find_on_path(std::string_view program_name);

} // namespace kavri::common
