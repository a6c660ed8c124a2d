#include "features/runner/sandbox_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace kavri::runner {
namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
};

bool open_pipe(Pipe& pipe) {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    return false;
  }
  pipe = {ends[0], ends[1]};
  return true;
}

void close_pipe(Pipe& pipe) {
  for (int* end : {&pipe.read_end, &pipe.write_end}) {
    if (*end >= 0) {
      ::close(*end);
      *end = -1;
    }
  }
}

// Only async-signal-safe calls from here on: the backend has many threads.
[[noreturn]] void fail_in_child(const char* what) {
  const char* reason = std::strerror(errno);
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, what, std::strlen(what));
  ignored = ::write(STDERR_FILENO, ": ", 2);
  ignored = ::write(STDERR_FILENO, reason, std::strlen(reason));
  ignored = ::write(STDERR_FILENO, "\n", 1);
  ::_exit(126);
}

using Resource = decltype(RLIMIT_DATA);

void limit(Resource resource, std::uint64_t value, const char* what) {
  if (value == 0) {
    return;
  }
  rlimit bound{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  if (::setrlimit(resource, &bound) != 0) {
    fail_in_child(what);
  }
}

[[noreturn]] void become_sandbox(const Pipe& input, const Pipe& output, const Pipe& error, pid_t parent,
                                 bool drop_root, char* const* argv, char* const* environment,
                                 const ProcessLimits& limits) {
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  if (::dup2(input.read_end, STDIN_FILENO) < 0 || ::dup2(output.write_end, STDOUT_FILENO) < 0 ||
      ::dup2(error.write_end, STDERR_FILENO) < 0) {
    ::_exit(126);
  }
  limit(RLIMIT_DATA, limits.data_bytes, "cannot limit memory");
  limit(RLIMIT_AS, limits.address_space_bytes, "cannot limit address space");
  // The count is per user: only the sandbox user's own count is small enough
  // to bound a fork bomb; as an ordinary user it would count the whole desktop.
  if (drop_root) {
    limit(RLIMIT_NPROC, limits.process_count, "cannot limit processes");
  }
  limit(RLIMIT_NOFILE, limits.open_files, "cannot limit open files");
  limit(RLIMIT_FSIZE, limits.file_bytes, "cannot limit file size");
  rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (drop_root) {
    if (::setgroups(0, nullptr) != 0) {
      fail_in_child("cannot drop supplementary groups");
    }
    if (::setresgid(limits.group_id, limits.group_id, limits.group_id) != 0) {
      fail_in_child("cannot change to the sandbox group");
    }
    if (::setresuid(limits.user_id, limits.user_id, limits.user_id) != 0) {
      fail_in_child("cannot change to the sandbox user");
    }
    // Getting root back must be impossible, or the sandbox is not worth running.
    if (::setuid(0) == 0) {
      fail_in_child("the sandbox user could become root again");
    }
  }
  // Set after the user change, which clears it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) {
    ::_exit(126);
  }
  ::execve(argv[0], argv, environment);
  fail_in_child(argv[0]);
}

} // namespace

std::variant<common::ChildProcess, std::string> start_sandbox_process(
    const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    const ProcessLimits& limits) {
  if (argv.empty()) {
    return std::string("no program to start");
  }
  std::vector<char*> argument_pointers;
  for (const auto& argument : argv) {
    argument_pointers.push_back(const_cast<char*>(argument.c_str()));
  }
  argument_pointers.push_back(nullptr);
  std::vector<char*> environment_pointers;
  for (const auto& variable : environment) {
    environment_pointers.push_back(const_cast<char*>(variable.c_str()));
  }
  environment_pointers.push_back(nullptr);

  Pipe input;
  Pipe output;
  Pipe error;
  if (!open_pipe(input) || !open_pipe(output) || !open_pipe(error)) {
    std::string message = std::string("cannot create pipes: ") + std::strerror(errno);
    close_pipe(input);
    close_pipe(output);
    close_pipe(error);
    return message;
  }
  static std::once_flag ignore_broken_pipes;
  std::call_once(ignore_broken_pipes, [] { ::signal(SIGPIPE, SIG_IGN); });
  // A backend started by root hands the sandbox to an unprivileged user;
  // an ordinary user's backend is unprivileged already.
  const bool drop_root = ::geteuid() == 0;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    become_sandbox(input, output, error, parent, drop_root, argument_pointers.data(),
                   environment_pointers.data(), limits);
  }
  const int fork_error = errno;
  ::close(input.read_end);
  ::close(output.write_end);
  ::close(error.write_end);
  if (pid < 0) {
    ::close(input.write_end);
    ::close(output.read_end);
    ::close(error.read_end);
    return std::string("cannot start the sandbox: ") + std::strerror(fork_error);
  }
  return common::ChildProcess(common::ProcessHandles{pid, -1}, input.write_end, output.read_end,
                              error.read_end);
}

} // namespace kavri::runner
