#include "common/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace kavri::common {
namespace {

pid_t process_id(const ProcessHandles& handles) { return static_cast<pid_t>(handles.process); }

int exit_code_from_status(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

// A program that closes its standard input early would otherwise end the
// whole backend with SIGPIPE on our next write.
void ignore_broken_pipes_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

struct PipePair {
  PipeHandle read_end = no_pipe;
  PipeHandle write_end = no_pipe;
};

bool open_pipe(PipePair& pipe) {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0)
    return false;
  pipe.read_end = ends[0];
  pipe.write_end = ends[1];
  return true;
}

} // namespace

void ChildProcess::kill() const {
  if (m_handles.process > 0 && !m_reaped)
    ::kill(process_id(m_handles), SIGKILL);
}

int ChildProcess::wait_for_exit() {
  if (m_reaped || m_handles.process <= 0)
    return m_exit_code;
  int status = 0;
  pid_t result = 0;
  do {
    result = ::waitpid(process_id(m_handles), &status, 0);
  } while (result < 0 && errno == EINTR);
  m_reaped = true;
  m_exit_code = result == process_id(m_handles) ? exit_code_from_status(status) : -1;
  return m_exit_code;
}

void ChildProcess::release_handles() {}

std::variant<ChildProcess, std::string> start_process(const std::vector<std::string>& argv,
                                                      StandardInput standard_input) {
  if (argv.empty())
    return std::string("No program to start.");
  ignore_broken_pipes_once();

  PipePair input;
  PipePair output;
  PipePair error;
  auto close_all = [&] {
    for (PipeHandle* pipe : {&input.read_end, &input.write_end, &output.read_end, &output.write_end,
                             &error.read_end, &error.write_end})
      close_pipe(*pipe);
  };
  if ((standard_input == StandardInput::Pipe && !open_pipe(input)) || !open_pipe(output) ||
      !open_pipe(error)) {
    close_all();
    return std::string("Could not create pipes: ") + std::strerror(errno);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (standard_input == StandardInput::Pipe)
    posix_spawn_file_actions_adddup2(&actions, static_cast<int>(input.read_end), STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, static_cast<int>(output.write_end), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, static_cast<int>(error.write_end), STDERR_FILENO);

  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv)
    arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  pid_t pid = -1;
  int spawn_error = ::posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error != 0) {
    close_all();
    return argv[0] + ": " + std::strerror(spawn_error);
  }

  close_pipe(input.read_end);
  close_pipe(output.write_end);
  close_pipe(error.write_end);
  return ChildProcess(ProcessHandles{pid, -1}, input.write_end, output.read_end, error.read_end);
}

std::optional<std::string> find_on_path(std::string_view program_name) {
  if (program_name.empty())
    return std::nullopt;
  const char* path = std::getenv("PATH");
  if (!path)
    return std::nullopt;
  std::string_view remaining(path);
  while (true) {
    size_t separator = remaining.find(':');
    std::string_view directory = remaining.substr(0, separator);
    std::string candidate =
        std::string(directory.empty() ? "." : directory) + "/" + std::string(program_name);
    struct stat information {};
    if (::stat(candidate.c_str(), &information) == 0 && S_ISREG(information.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (separator == std::string_view::npos)
      return std::nullopt;
    remaining.remove_prefix(separator + 1);
  }
}

} // namespace kavri::common
