#include "support/child_process.h"

#include "common/windows_command_line.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <stdexcept>

namespace kavri::test_support {

namespace {

constexpr UINT killed_exit_code = 137;

std::wstring wide(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring converted(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(), length);
  return converted;
}

std::string error_text(DWORD error) { return "Windows error " + std::to_string(error); }

// Windows compares variable names without regard to case.
struct NameOrder {
  bool operator()(const std::wstring& left, const std::wstring& right) const {
    return std::lexicographical_compare(
        left.begin(), left.end(), right.begin(), right.end(),
        [](wchar_t a, wchar_t b) { return std::towupper(a) < std::towupper(b); });
  }
};

// This process's environment with `environment` laid over it, as the block
// CreateProcessW takes: NAME=value strings, each ended by a zero, and one more.
std::wstring environment_block(const std::map<std::string, std::string>& environment) {
  std::map<std::wstring, std::wstring, NameOrder> merged;
  wchar_t* strings = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry && *entry; entry += std::wcslen(entry) + 1) {
    const std::wstring text(entry);
    // Names may start with '=' (the per-drive folders): the separator comes after.
    const auto equals = text.find(L'=', 1);
    if (equals != std::wstring::npos) {
      merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
  }
  if (strings) {
    ::FreeEnvironmentStringsW(strings);
  }
  for (const auto& [name, value] : environment) {
    merged[wide(name)] = wide(value);
  }
  std::wstring block;
  for (const auto& [name, value] : merged) {
    block += name + L"=" + value;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

HANDLE inheritable_copy(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!handle || handle == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return INVALID_HANDLE_VALUE;
  }
  return copy;
}

void close_handle(HANDLE& handle) {
  if (handle && handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
  }
  handle = INVALID_HANDLE_VALUE;
}

} // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           const std::filesystem::path& output_file) {
  const auto program_text = program.u8string();
  const std::string program_name(program_text.begin(), program_text.end());
  std::vector<std::string> argv{program_name};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const auto command_line = common::windows_command_line(argv);
  if (!command_line) {
    throw std::runtime_error("Starting " + program_name + " failed: its name holds a double quote");
  }

  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, 0, nullptr);
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE error = INVALID_HANDLE_VALUE;
  if (!output_file.empty()) {
    output =
        ::CreateFileW(output_file.wstring().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherited, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = inheritable_copy(output);
  } else {
    output = inheritable_copy(::GetStdHandle(STD_OUTPUT_HANDLE));
    error = inheritable_copy(::GetStdHandle(STD_ERROR_HANDLE));
  }
  auto close_streams = [&] {
    close_handle(input);
    close_handle(output);
    close_handle(error);
  };
  if (input == INVALID_HANDLE_VALUE || (!output_file.empty() && output == INVALID_HANDLE_VALUE)) {
    const DWORD failure = ::GetLastError();
    close_streams();
    throw std::runtime_error("Opening the streams of " + program_name + " failed: " + error_text(failure));
  }

  // The twin of the parent-death signal: closing the job, which the system
  // does when this process ends, kills the child.
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job || !::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    const DWORD failure = ::GetLastError();
    close_handle(job);
    close_streams();
    throw std::runtime_error("Creating a job object failed: " + error_text(failure));
  }

  std::vector<HANDLE> handles;
  for (HANDLE handle : {input, output, error}) {
    if (handle != INVALID_HANDLE_VALUE) {
      handles.push_back(handle);
    }
  }
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  ::InitializeProcThreadAttributeList(attributes, 1, 0, &size);
  ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                              handles.size() * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW information{};
  information.StartupInfo.cb = sizeof information;
  information.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  information.StartupInfo.hStdInput = input;
  information.StartupInfo.hStdOutput = output;
  information.StartupInfo.hStdError = error;
  information.lpAttributeList = attributes;
  std::wstring command = wide(*command_line);
  std::wstring block = environment_block(environment);
  PROCESS_INFORMATION process{};
  const BOOL created = ::CreateProcessW(
      program.wstring().c_str(), command.data(), nullptr, nullptr, TRUE,
      CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
      block.data(), nullptr, &information.StartupInfo, &process);
  const DWORD create_error = created ? ERROR_SUCCESS : ::GetLastError();
  ::DeleteProcThreadAttributeList(attributes);
  close_streams();
  if (!created) {
    close_handle(job);
    throw std::runtime_error("Starting " + program_name + " failed: " + error_text(create_error));
  }
  if (!::AssignProcessToJobObject(job, process.hProcess)) {
    const DWORD failure = ::GetLastError();
    ::TerminateProcess(process.hProcess, killed_exit_code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    close_handle(job);
    throw std::runtime_error("Putting " + program_name + " in a job object failed: " + error_text(failure));
  }
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  m_id = process.dwProcessId;
  m_process = reinterpret_cast<std::intptr_t>(process.hProcess);
  m_job = reinterpret_cast<std::intptr_t>(job);
}

ChildProcess::~ChildProcess() {
  kill_now();
  wait_for_exit();
  ::CloseHandle(reinterpret_cast<HANDLE>(m_process));
  ::CloseHandle(reinterpret_cast<HANDLE>(m_job));
}

bool ChildProcess::running() {
  if (m_reaped) {
    return false;
  }
  if (::WaitForSingleObject(reinterpret_cast<HANDLE>(m_process), 0) == WAIT_TIMEOUT) {
    return true;
  }
  wait_for_exit();
  return false;
}

void ChildProcess::kill_now() {
  if (!m_reaped) {
    m_killed = true;
    ::TerminateJobObject(reinterpret_cast<HANDLE>(m_job), killed_exit_code);
  }
}

int ChildProcess::wait_for_exit() {
  if (!m_reaped) {
    ::WaitForSingleObject(reinterpret_cast<HANDLE>(m_process), INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(reinterpret_cast<HANDLE>(m_process), &code);
    m_reaped = true;
    m_exit_status = static_cast<int>(code);
  }
  return m_killed && m_exit_status == static_cast<int>(killed_exit_code) ? -9 : m_exit_status;
}

} // namespace kavri::test_support
