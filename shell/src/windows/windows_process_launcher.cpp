#include "windows/windows_process_launcher.h"

#include "support/utf8_path.h"
#include "windows/environment_block.h"
#include "windows/unique_handle.h"
#include "windows/windows_error.h"
#include "windows/winsock_session.h"

#include <kavri/wide_text.h>
#include <kavri/windows_command_line.h>

// The Windows headers below need the types of this one first.
#include <windows.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mutex>

namespace kavri {

namespace {

class WindowsChildProcess : public ChildProcess {
public:
  WindowsChildProcess(UniqueHandle process, std::int64_t process_id)
      : m_process(std::move(process)), m_process_id(process_id) {}

  std::int64_t id() const override { return m_process_id; }

  Result<ExitState> query_exit_state() override {
    switch (::WaitForSingleObject(m_process.get(), 0)) {
    case WAIT_OBJECT_0:
      return ExitState::Exited;
    case WAIT_TIMEOUT:
      return ExitState::Running;
    default:
      return last_windows_failure();
    }
  }

  Outcome terminate() override {
    // Terminating a process that has ended is refused; there is nothing left to do.
    if (::WaitForSingleObject(m_process.get(), 0) == WAIT_OBJECT_0)
      return Success{};
    if (!::TerminateProcess(m_process.get(), 1))
      return last_windows_failure();
    return Success{};
  }

  void wait_for_exit() override { ::WaitForSingleObject(m_process.get(), INFINITE); }

private:
  UniqueHandle m_process;
  std::int64_t m_process_id{0};
};

// The job every child joins; made once and deliberately never closed.
Result<HANDLE> children_job() {
  static std::mutex guard;
  static HANDLE job = nullptr;
  std::lock_guard lock(guard);
  if (job)
    return job;
  UniqueHandle made(::CreateJobObjectW(nullptr, nullptr));
  if (!made)
    return last_windows_failure();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(made.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return last_windows_failure();
  job = made.release();
  return job;
}

Result<UniqueHandle> open_inheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Shared for reading, writing and deletion, so the log can be read, and
  // even removed, while the sidecar writes it.
  UniqueHandle file(::CreateFileW(path.c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                                  disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return last_windows_failure();
  return file;
}

Result<UniqueHandle> duplicate_inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  const HANDLE self = ::GetCurrentProcess();
  if (!::DuplicateHandle(self, handle, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return last_windows_failure();
  return UniqueHandle(copy);
}

struct StandardStreams {
  UniqueHandle input;
  UniqueHandle output;
  UniqueHandle error;
};

Result<StandardStreams> open_standard_streams(const std::optional<std::filesystem::path>& log_file) {
  StandardStreams streams;
  auto input = open_inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  if (!input.ok())
    return input.failure();
  streams.input = std::move(input.value());
  // CREATE_ALWAYS truncates a log left by an earlier launch.
  auto output = log_file ? open_inheritable(*log_file, GENERIC_WRITE, CREATE_ALWAYS)
                         : open_inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
  if (!output.ok())
    return output.failure();
  streams.output = std::move(output.value());
  auto error = duplicate_inheritable(streams.output.get());
  if (!error.ok())
    return error.failure();
  streams.error = std::move(error.value());
  return streams;
}

// Limits what the child inherits to the handles named here: other inheritable
// handles of the shell (another launch's log, say) stay out of it.
class InheritedHandleList {
public:
  explicit InheritedHandleList(std::vector<HANDLE> handles) : m_handles(std::move(handles)) {}
  ~InheritedHandleList() {
    if (m_ready)
      ::DeleteProcThreadAttributeList(list());
  }
  InheritedHandleList(const InheritedHandleList&) = delete;
  InheritedHandleList& operator=(const InheritedHandleList&) = delete;

  Outcome prepare() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    m_storage.resize(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size))
      return last_windows_failure();
    m_ready = true;
    if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, m_handles.data(),
                                     m_handles.size() * sizeof(HANDLE), nullptr, nullptr))
      return last_windows_failure();
    return Success{};
  }

  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_storage.data());
  }

private:
  std::vector<HANDLE> m_handles;
  std::vector<unsigned char> m_storage;
  bool m_ready{false};
};

} // namespace

Result<std::uint16_t> WindowsProcessLauncher::reserve_loopback_port() {
  if (auto session = ensure_winsock_session(); !session.ok())
    return session.failure();
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET)
    return windows_failure(static_cast<std::uint32_t>(::WSAGetLastError()));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int length = sizeof address;
  Result<std::uint16_t> port = Failure{};
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    port = windows_failure(static_cast<std::uint32_t>(::WSAGetLastError()));
  else
    port = static_cast<std::uint16_t>(ntohs(address.sin_port));
  ::closesocket(listener);
  return port;
}

Result<std::unique_ptr<ChildProcess>> WindowsProcessLauncher::start(const LaunchCommand& command) {
  auto job = children_job();
  if (!job.ok())
    return job.failure();
  auto streams = open_standard_streams(command.log_file);
  if (!streams.ok())
    return streams.failure();

  std::vector<std::string> argv{utf8_from_path(command.program)};
  argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
  const auto line = windows_command_line(argv);
  if (!line)
    return Failure{"The program's path holds a double quote: " + argv.front()};
  std::wstring command_line = wide_from_utf8(*line);
  std::vector<std::pair<std::wstring, std::wstring>> assignments;
  for (const auto& [name, value] : command.environment)
    assignments.emplace_back(wide_from_utf8(name), wide_from_utf8(value));
  std::wstring environment = windows_environment_block(current_environment_entries(), assignments);

  auto& standard = streams.value();
  InheritedHandleList inherited({standard.input.get(), standard.output.get(), standard.error.get()});
  if (auto prepared = inherited.prepare(); !prepared.ok())
    return prepared.failure();
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = standard.input.get();
  startup.StartupInfo.hStdOutput = standard.output.get();
  startup.StartupInfo.hStdError = standard.error.get();
  startup.lpAttributeList = inherited.list();

  // Suspended until it is in the job, so that nothing it starts escapes it.
  const DWORD flags =
      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT;
  PROCESS_INFORMATION created{};
  if (!::CreateProcessW(command.program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        environment.data(), command.working_directory.c_str(), &startup.StartupInfo,
                        &created))
    return last_windows_failure();
  UniqueHandle process(created.hProcess);
  UniqueHandle thread(created.hThread);
  if (!::AssignProcessToJobObject(job.value(), process.get())) {
    auto failure = last_windows_failure();
    ::TerminateProcess(process.get(), 1);
    return failure;
  }
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    auto failure = last_windows_failure();
    ::TerminateProcess(process.get(), 1);
    return failure;
  }
  return std::unique_ptr<ChildProcess>(
      std::make_unique<WindowsChildProcess>(std::move(process), created.dwProcessId));
}

} // namespace kavri
