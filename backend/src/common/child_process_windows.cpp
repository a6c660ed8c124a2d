#include "common/child_process.h"

#include "common/wide_text.h"
#include "common/windows_command_line.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace kavri::common {
namespace {

// What a program killed on POSIX ends with (128 + SIGKILL), so that a stopped
// run reads the same on both systems.
constexpr UINT killed_exit_code = 137;
constexpr DWORD pipe_buffer_bytes = 64 * 1024;

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

void close_handle(HANDLE& handle) {
  if (handle && handle != INVALID_HANDLE_VALUE)
    ::CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

std::wstring wide(std::string_view text) { return wide_from_utf8(text); }
std::string narrow(std::wstring_view text) { return utf8_from_wide(text); }
std::string system_message(DWORD error) { return system_error_text(error); }

std::wstring environment_variable(const wchar_t* name) {
  DWORD length = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (length == 0)
    return {};
  std::wstring value(length, L'\0');
  length = ::GetEnvironmentVariableW(name, value.data(), length);
  value.resize(length);
  return value;
}

std::vector<std::wstring> split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = std::min(text.find(separator, start), text.size());
    std::wstring part = text.substr(start, end - start);
    part.erase(std::remove(part.begin(), part.end(), L'"'), part.end());
    if (!part.empty())
      parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

bool is_file(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
  return text;
}

// A batch file's arguments pass through cmd.exe's own parsing, which the
// quoting here does not cover: such programs are never started.
bool is_batch_file(const std::string& path) {
  std::wstring name = lower(wide(path));
  return name.ends_with(L".bat") || name.ends_with(L".cmd");
}

// Inheritable handles exist only from here until the child has them: no
// other start in this process may pass them on meanwhile, even where the
// system ignores the handle list.
std::mutex& inheritance_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Our end opens for overlapped I/O, so that reads and writes can wait with a
// deadline; the child's end is a plain inheritable one.
struct PipePair {
  HANDLE ours = INVALID_HANDLE_VALUE;
  HANDLE childs = INVALID_HANDLE_VALUE;
};

bool open_pipe(PipePair& pipe, bool child_reads) {
  static std::atomic<unsigned long> counter{0};
  std::wstring name = L"\\\\.\\pipe\\kavri-child-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                      std::to_wstring(counter++);
  pipe.ours = ::CreateNamedPipeW(name.c_str(),
                                 (child_reads ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) |
                                     FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                 1, pipe_buffer_bytes, pipe_buffer_bytes, 0, nullptr);
  if (pipe.ours == INVALID_HANDLE_VALUE)
    return false;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  pipe.childs = ::CreateFileW(
      name.c_str(), child_reads ? GENERIC_READ | FILE_WRITE_ATTRIBUTES : GENERIC_WRITE | FILE_READ_ATTRIBUTES,
      0, &inherited, OPEN_EXISTING, 0, nullptr);
  return pipe.childs != INVALID_HANDLE_VALUE;
}

HANDLE kill_on_close_job() {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (!job)
    return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    ::CloseHandle(job);
    return nullptr;
  }
  return job;
}

// Starts `program` suspended with exactly `inherited` as its inheritable
// handles; the process, or the system's error.
std::variant<PROCESS_INFORMATION, DWORD> create_suspended(const std::wstring& program,
                                                          std::wstring command_line,
                                                          const STARTUPINFOW& streams,
                                                          std::vector<HANDLE> inherited) {
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size))
    return ::GetLastError();
  STARTUPINFOEXW information{};
  information.StartupInfo = streams;
  information.StartupInfo.cb = sizeof information;
  information.lpAttributeList = attributes;
  PROCESS_INFORMATION process{};
  BOOL created =
      ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                  inherited.size() * sizeof(HANDLE), nullptr, nullptr) &&
      ::CreateProcessW(
          program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
          CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
          nullptr, nullptr, &information.StartupInfo, &process);
  DWORD error = created ? ERROR_SUCCESS : ::GetLastError();
  ::DeleteProcThreadAttributeList(attributes);
  if (!created)
    return error;
  return process;
}

} // namespace

void ChildProcess::kill() const {
  if (m_handles.job != -1 && !m_reaped)
    ::TerminateJobObject(native(m_handles.job), killed_exit_code);
}

int ChildProcess::wait_for_exit() {
  if (m_reaped || m_handles.process == -1)
    return m_exit_code;
  ::WaitForSingleObject(native(m_handles.process), INFINITE);
  DWORD code = 0;
  m_reaped = true;
  m_exit_code = ::GetExitCodeProcess(native(m_handles.process), &code) ? static_cast<int>(code) : -1;
  return m_exit_code;
}

// Closing the job ends whatever the program left running in it.
void ChildProcess::release_handles() {
  for (std::intptr_t* handle : {&m_handles.process, &m_handles.job}) {
    if (*handle != -1)
      ::CloseHandle(native(*handle));
    *handle = -1;
  }
}

std::variant<ChildProcess, std::string> start_process(const std::vector<std::string>& argv,
                                                      StandardInput standard_input) {
  if (argv.empty())
    return std::string("No program to start.");
  auto program = find_on_path(argv[0]);
  if (!program)
    return argv[0] + ": " + system_message(ERROR_FILE_NOT_FOUND);
  if (is_batch_file(*program))
    return argv[0] + ": batch files are not started, since cmd.exe would read their arguments.";
  auto command_line = windows_command_line(argv);
  if (!command_line)
    return argv[0] + ": a program's name cannot hold a double quote.";

  std::lock_guard lock(inheritance_mutex());
  PipePair input;
  PipePair output;
  PipePair error;
  HANDLE job = nullptr;
  auto close_all = [&] {
    for (HANDLE* handle :
         {&input.ours, &input.childs, &output.ours, &output.childs, &error.ours, &error.childs, &job})
      close_handle(*handle);
  };
  bool opened = open_pipe(output, false) && open_pipe(error, false);
  if (opened && standard_input == StandardInput::Pipe) {
    opened = open_pipe(input, true);
  } else if (opened) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    input.childs = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                 OPEN_EXISTING, 0, nullptr);
    opened = input.childs != INVALID_HANDLE_VALUE;
  }
  if (!opened) {
    std::string message = "Could not create pipes: " + system_message(::GetLastError());
    close_all();
    return message;
  }
  job = kill_on_close_job();
  if (!job) {
    std::string message = "Could not create a job object: " + system_message(::GetLastError());
    close_all();
    return message;
  }

  STARTUPINFOW streams{};
  streams.dwFlags = STARTF_USESTDHANDLES;
  streams.hStdInput = input.childs;
  streams.hStdOutput = output.childs;
  streams.hStdError = error.childs;
  auto created = create_suspended(wide(*program), wide(*command_line), streams,
                                  {input.childs, output.childs, error.childs});
  close_handle(input.childs);
  close_handle(output.childs);
  close_handle(error.childs);
  if (auto* failure = std::get_if<DWORD>(&created)) {
    close_all();
    return argv[0] + ": " + system_message(*failure);
  }
  auto process = std::get<PROCESS_INFORMATION>(created);
  // Never let it run outside the job: it would outlive the backend.
  if (!::AssignProcessToJobObject(job, process.hProcess)) {
    std::string message =
        argv[0] + ": could not be tied to the backend's life: " + system_message(::GetLastError());
    ::TerminateProcess(process.hProcess, killed_exit_code);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    close_all();
    return message;
  }
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  return ChildProcess(
      ProcessHandles{reinterpret_cast<std::intptr_t>(process.hProcess), reinterpret_cast<std::intptr_t>(job)},
      reinterpret_cast<PipeHandle>(input.ours), reinterpret_cast<PipeHandle>(output.ours),
      reinterpret_cast<PipeHandle>(error.ours));
}

std::optional<std::string> find_on_path(std::string_view program_name) {
  if (program_name.empty())
    return std::nullopt;
  std::wstring name = wide(program_name);
  std::size_t last_separator = name.find_last_of(L"\\/");
  bool has_extension =
      name.find(L'.', last_separator == std::wstring::npos ? 0 : last_separator) != std::wstring::npos;
  std::vector<std::wstring> extensions{L""};
  if (!has_extension) {
    std::wstring listed = environment_variable(L"PATHEXT");
    extensions = split(listed.empty() ? L".COM;.EXE;.BAT;.CMD" : listed, L';');
  }
  std::vector<std::wstring> folders;
  if (last_separator != std::wstring::npos)
    folders.push_back(L"");
  else
    folders = split(environment_variable(L"PATH"), L';');
  for (const auto& folder : folders) {
    std::wstring base = folder.empty() || folder.back() == L'\\' || folder.back() == L'/'
                            ? folder + name
                            : folder + L"\\" + name;
    for (const auto& extension : extensions) {
      if (is_file(base + extension))
        return narrow(base + extension);
    }
  }
  return std::nullopt;
}

} // namespace kavri::common
