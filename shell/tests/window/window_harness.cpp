#include "window/window_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kavri::testing {

namespace {

int milliseconds_until(std::chrono::steady_clock::time_point moment) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(moment - std::chrono::steady_clock::now())
          .count();
  return left < 0 ? 0 : static_cast<int>(left);
}

std::vector<std::string> merged_environment(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    if (!overrides.contains(std::string(text.substr(0, text.find('=')))))
      entries.emplace_back(text);
  }
  for (const auto& [name, value] : overrides) {
    if (value != "<unset>")
      entries.push_back(name + "=" + value);
  }
  return entries;
}

} // namespace

VirtualDisplay::VirtualDisplay() {
  int ready[2];
  if (::pipe(ready) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const char* arguments[] = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                             "1920x1080x24", "-nolisten",  "tcp", nullptr};
  const int error =
      ::posix_spawnp(&m_process, "Xvfb", &actions, nullptr, const_cast<char**>(arguments), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  if (error != 0) {
    ::close(ready[0]);
    throw std::runtime_error(std::string("Xvfb could not start: ") + std::strerror(error));
  }
  // The server writes its display number once it accepts connections.
  std::string number;
  char character;
  pollfd watched{ready[0], POLLIN, 0};
  const auto give_up_at = std::chrono::steady_clock::now() + window_deadline;
  while (::poll(&watched, 1, milliseconds_until(give_up_at)) == 1 && ::read(ready[0], &character, 1) == 1 &&
         character != '\n')
    number.push_back(character);
  ::close(ready[0]);
  if (number.empty())
    throw std::runtime_error("Xvfb did not report a display");
  m_name = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  if (m_process > 0) {
    ::kill(m_process, SIGTERM);
    ::waitpid(m_process, nullptr, 0);
  }
}

RunningProgram::RunningProgram(const std::string& program,
                               const std::map<std::string, std::string>& environment,
                               const std::filesystem::path& output_folder, const std::string& output_name)
    : m_error_path(output_folder / (output_name + ".stderr")) {
  const auto output_path = output_folder / (output_name + ".stdout");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_error_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  auto texts = merged_environment(environment);
  std::vector<char*> pointers;
  for (auto& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  std::string program_text = program;
  char* arguments[] = {program_text.data(), nullptr};
  const int error = ::posix_spawn(&m_process, program.c_str(), &actions, nullptr, arguments, pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0)
    throw std::runtime_error(std::string("could not start the shell: ") + std::strerror(error));
  // Our own unreaped child: the pid cannot name another process before we wait for it.
  // (By number: this C library's header declares pidfd_open without C linkage.)
  m_end_descriptor = static_cast<int>(::syscall(SYS_pidfd_open, m_process, 0));
}

RunningProgram::~RunningProgram() {
  if (!m_exit_code && m_process > 0) {
    ::kill(m_process, SIGKILL);
    ::waitpid(m_process, nullptr, 0);
  }
  if (m_end_descriptor >= 0)
    ::close(m_end_descriptor);
}

std::optional<int> RunningProgram::wait_for_exit(std::chrono::milliseconds deadline) {
  if (m_exit_code)
    return m_exit_code;
  wait_until(
      [&] {
        int status = 0;
        if (::waitpid(m_process, &status, WNOHANG) != m_process)
          return false;
        m_exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      deadline);
  return m_exit_code;
}

ControlChannel::ControlChannel(std::filesystem::path socket_path) : m_socket_path(std::move(socket_path)) {
  m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, m_socket_path.c_str(), sizeof address.sun_path - 1);
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listener, 4) != 0)
    throw std::runtime_error("the control socket could not listen");
}

ControlChannel::~ControlChannel() {
  if (m_connection >= 0)
    ::close(m_connection);
  ::close(m_listener);
}

bool ControlChannel::accept_shell() {
  pollfd watched{m_listener, POLLIN, 0};
  if (::poll(&watched, 1, static_cast<int>(std::chrono::milliseconds(window_deadline).count())) != 1)
    return false;
  m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
  return m_connection >= 0;
}

bool ControlChannel::accept_shell(const RunningProgram& shell) {
  if (shell.end_descriptor() < 0)
    return accept_shell();
  pollfd watched[2] = {{m_listener, POLLIN, 0}, {shell.end_descriptor(), POLLIN, 0}};
  if (::poll(watched, 2, static_cast<int>(std::chrono::milliseconds(window_deadline).count())) < 1)
    return false;
  // A shell that connected and then ended at once (a failed start) left its
  // connection waiting; take it whichever of the two was seen first.
  pollfd listener{m_listener, POLLIN, 0};
  if (::poll(&listener, 1, 0) != 1)
    return false;
  m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
  return m_connection >= 0;
}

bool ControlChannel::read_more(std::chrono::steady_clock::time_point give_up_at) {
  if (m_closed || m_connection < 0)
    return false;
  pollfd watched{m_connection, POLLIN, 0};
  if (::poll(&watched, 1, milliseconds_until(give_up_at)) != 1)
    return false;
  char buffer[8192];
  const auto count = ::recv(m_connection, buffer, sizeof buffer, 0);
  if (count <= 0) {
    m_closed = true;
    return false;
  }
  m_pending.append(buffer, static_cast<std::size_t>(count));
  std::size_t end;
  while ((end = m_pending.find('\n')) != std::string::npos) {
    m_lines.push_back(m_pending.substr(0, end));
    m_pending.erase(0, end + 1);
  }
  return true;
}

bool ControlChannel::has_seen(const std::string& line) const {
  return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
}

bool ControlChannel::wait_for_line(const std::string& line) {
  const auto give_up_at = std::chrono::steady_clock::now() + window_deadline;
  while (!has_seen(line)) {
    if (!read_more(give_up_at))
      return has_seen(line);
  }
  return true;
}

bool ControlChannel::wait_for_end() {
  const auto give_up_at = std::chrono::steady_clock::now() + window_deadline;
  while (read_more(give_up_at)) {
  }
  return m_closed || m_connection < 0;
}

void ControlChannel::send(const std::string& line) {
  const auto text = line + "\n";
  ::send(m_connection, text.data(), text.size(), MSG_NOSIGNAL);
}

nlohmann::json ControlChannel::evaluate(const std::string& window_label, const std::string& function_body) {
  const auto id = std::to_string(m_next_request++);
  send("eval " + id + " " + window_label + " " + function_body);
  const auto prefix = "result " + id + " ";
  const auto give_up_at = std::chrono::steady_clock::now() + window_deadline;
  std::size_t checked = 0;
  while (true) {
    for (; checked < m_lines.size(); ++checked) {
      const auto& line = m_lines[checked];
      if (!line.starts_with(prefix))
        continue;
      const auto rest = line.substr(prefix.size());
      if (rest.starts_with("ok "))
        return nlohmann::json::parse(rest.substr(3));
      throw std::runtime_error("page error: " + rest);
    }
    if (!read_more(give_up_at))
      throw std::runtime_error("no answer from the page for: " + function_body);
  }
}

ShellInstallation::ShellInstallation() {
  std::filesystem::create_directories(folder() / "app" / "backend");
  std::filesystem::create_directories(folder() / "data");
  std::filesystem::create_directories(folder() / "records");
  std::filesystem::create_directories(folder() / "runtime");
  std::filesystem::permissions(folder() / "runtime", std::filesystem::perms::owner_all);
  std::filesystem::copy_file(KAVRI_SHELL_TEST_BUILD_PATH, folder() / "app" / "kavri-vude");
  std::filesystem::copy_file(KAVRI_FAKE_SIDECAR_PATH, sidecar_path());
}

std::map<std::string, std::string> ShellInstallation::environment() const {
  return {
      {"DISPLAY", m_display.name()},
      {"WAYLAND_DISPLAY", "<unset>"},
      {"XDG_DATA_HOME", (folder() / "data").string()},
      {"XDG_RUNTIME_DIR", (folder() / "runtime").string()},
      {"KAVRI_FAKE_SIDECAR_RECORD_DIR", (folder() / "records").string()},
      {"KAVRI_ALLOW_INSECURE_LOCALHOST", "<unset>"},
      {"KAVRI_TEST_CONTROL_SOCKET", "<unset>"},
  };
}

std::vector<nlohmann::json> ShellInstallation::launch_records() const {
  std::vector<nlohmann::json> records;
  for (const auto& entry : std::filesystem::directory_iterator(folder() / "records")) {
    if (entry.path().filename().string().starts_with("launch-"))
      records.push_back(nlohmann::json::parse(read_text_file(entry.path())));
  }
  return records;
}

std::unique_ptr<RunningProgram> ShellInstallation::start(ControlChannel& control,
                                                         std::map<std::string, std::string> extra) {
  (void)control;
  auto environment_values = environment();
  environment_values["KAVRI_TEST_CONTROL_SOCKET"] = (folder() / "control.sock").string();
  for (auto& [name, value] : extra)
    environment_values[name] = value;
  return std::make_unique<RunningProgram>((folder() / "app" / "kavri-vude").string(), environment_values,
                                          folder(), "shell-" + std::to_string(m_started++));
}

std::unique_ptr<RunningProgram> ShellInstallation::start_plain(const std::string& output_name,
                                                               std::map<std::string, std::string> extra) {
  auto environment_values = environment();
  for (auto& [name, value] : extra)
    environment_values[name] = value;
  return std::make_unique<RunningProgram>((folder() / "app" / "kavri-vude").string(), environment_values,
                                          folder(), output_name);
}

bool process_has_ended(pid_t process_id) {
  if (::kill(process_id, 0) != 0 && errno == ESRCH)
    return true;
  // A zombie has ended too; its parent just has not collected it yet.
  return read_text_file("/proc/" + std::to_string(process_id) + "/stat").find(") Z ") != std::string::npos;
}

} // namespace kavri::testing
