#include "support/child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace kavri::test_support {

namespace {

struct ChildStart {
  pid_t parent;
  const char* program;
  char* const* arguments;
  char* const* environment;
  int output; // -1: the test's own output
  int report;
};

[[noreturn]] void fail_in_child(int report, int error) {
  [[maybe_unused]] const auto written = ::write(report, &error, sizeof error);
  ::_exit(127);
}

// Between fork and exec: async-signal-safe calls only.
[[noreturn]] void start_in_child(const ChildStart& start) {
  // A test that aborts or is killed must not leave its backend or fake Ollama
  // running: the child dies with the thread that started it. A parent gone
  // before this line would never send the signal, hence the check.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    fail_in_child(start.report, errno);
  }
  if (::getppid() != start.parent) {
    ::_exit(1);
  }
  const int input = ::open("/dev/null", O_RDONLY);
  if (input < 0 || ::dup2(input, STDIN_FILENO) < 0) {
    fail_in_child(start.report, errno);
  }
  if (start.output >= 0 &&
      (::dup2(start.output, STDOUT_FILENO) < 0 || ::dup2(start.output, STDERR_FILENO) < 0)) {
    fail_in_child(start.report, errno);
  }
  ::execve(start.program, start.arguments, start.environment);
  fail_in_child(start.report, errno);
}

} // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           const std::filesystem::path& output_file) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos) {
      merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
  }
  for (const auto& [name, value] : environment) {
    merged[name] = value;
  }
  std::vector<std::string> environment_texts;
  for (const auto& [name, value] : merged) {
    environment_texts.push_back(name + "=" + value);
  }
  std::vector<char*> environment_pointers;
  for (auto& text : environment_texts) {
    environment_pointers.push_back(text.data());
  }
  environment_pointers.push_back(nullptr);

  std::string program_text = program.string();
  std::vector<std::string> argument_texts{program_text};
  argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argument_pointers;
  for (auto& text : argument_texts) {
    argument_pointers.push_back(text.data());
  }
  argument_pointers.push_back(nullptr);

  int output = -1;
  if (!output_file.empty()) {
    output = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (output < 0) {
      throw std::runtime_error("Opening " + output_file.string() + " failed: " + std::strerror(errno));
    }
  }
  // The child writes its errno here when it cannot start; exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    if (output >= 0) {
      ::close(output);
    }
    throw std::runtime_error(std::string("Creating a pipe failed: ") + std::strerror(error));
  }
  const pid_t parent = ::getpid();
  const pid_t id = ::fork();
  m_id = id;
  if (id == 0) {
    start_in_child({parent, program_text.c_str(), argument_pointers.data(), environment_pointers.data(),
                    output, report[1]});
  }
  const int fork_error = errno;
  ::close(report[1]);
  if (output >= 0) {
    ::close(output);
  }
  if (id < 0) {
    ::close(report[0]);
    throw std::runtime_error("Starting " + program_text + " failed: " + std::strerror(fork_error));
  }
  int child_error = 0;
  ssize_t count = 0;
  do {
    count = ::read(report[0], &child_error, sizeof child_error);
  } while (count < 0 && errno == EINTR);
  ::close(report[0]);
  if (count > 0) {
    wait_for_exit();
    throw std::runtime_error("Starting " + program_text + " failed: " + std::strerror(child_error));
  }
}

ChildProcess::~ChildProcess() {
  kill_now();
  wait_for_exit();
}

bool ChildProcess::running() {
  if (m_reaped) {
    return false;
  }
  int status = 0;
  const pid_t result = waitpid(static_cast<pid_t>(m_id), &status, WNOHANG);
  if (result == m_id) {
    m_reaped = true;
    m_exit_status = status;
    return false;
  }
  return result == 0;
}

void ChildProcess::kill_now() {
  if (!m_reaped) {
    ::kill(static_cast<pid_t>(m_id), SIGKILL);
  }
}

int ChildProcess::wait_for_exit() {
  if (!m_reaped) {
    int status = 0;
    while (waitpid(static_cast<pid_t>(m_id), &status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
    m_exit_status = status;
  }
  if (WIFEXITED(m_exit_status)) {
    return WEXITSTATUS(m_exit_status);
  }
  return WIFSIGNALED(m_exit_status) ? -WTERMSIG(m_exit_status) : -1;
}

} // namespace kavri::test_support
