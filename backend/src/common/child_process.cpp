#include "common/child_process.h"

namespace kavri::common {

ChildProcess::ChildProcess(ProcessHandles handles, PipeHandle stdin_pipe, PipeHandle stdout_pipe,
                           PipeHandle stderr_pipe)
    : m_handles(handles), m_stdin(stdin_pipe), m_stdout(stdout_pipe), m_stderr(stderr_pipe) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_handles(other.m_handles),
      m_stdin(other.m_stdin),
      m_stdout(other.m_stdout),
      m_stderr(other.m_stderr),
      m_reaped(other.m_reaped),
      m_exit_code(other.m_exit_code) {
  other.m_handles = ProcessHandles{};
  other.m_stdin = no_pipe;
  other.m_stdout = no_pipe;
  other.m_stderr = no_pipe;
  other.m_reaped = true;
}

ChildProcess::~ChildProcess() {
  close_stdin();
  close_output_pipes();
  if (m_handles.process != -1 && !m_reaped) {
    kill();
    wait_for_exit();
  }
  release_handles();
}

bool ChildProcess::write_to_stdin(std::string_view data) {
  std::size_t written = 0;
  return write_to_pipe(m_stdin, data, std::nullopt, nullptr, written) == WriteOutcome::Written;
}

void ChildProcess::close_stdin() { close_pipe(m_stdin); }

void ChildProcess::close_output_pipes() {
  close_pipe(m_stdout);
  close_pipe(m_stderr);
}

std::variant<CapturedOutput, std::string> run_and_capture(const std::vector<std::string>& argv,
                                                          std::chrono::milliseconds timeout) {
  auto started = start_process(argv, StandardInput::Empty);
  if (auto* message = std::get_if<std::string>(&started))
    return *message;
  ChildProcess& child = std::get<ChildProcess>(started);

  CapturedOutput captured;
  auto deadline = PipeClock::now() + timeout;
  {
    PipeReader reader({child.stdout_pipe(), child.stderr_pipe()});
    while (!reader.all_ended()) {
      auto result = reader.next(deadline);
      if (result.kind == PipeReader::Result::Kind::TimedOut) {
        captured.timed_out = true;
        child.kill();
        break;
      }
      if (result.kind == PipeReader::Result::Kind::Data)
        (result.pipe == 0 ? captured.standard_output : captured.standard_error).append(result.data);
    }
  }
  child.close_output_pipes();
  captured.exit_code = child.wait_for_exit();
  return captured;
}

} // namespace kavri::common
