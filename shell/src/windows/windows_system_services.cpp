#include "windows/windows_system_services.h"

#include "windows/windows_error.h"

#include <kavri/wide_text.h>

// The Windows headers below need the types of this one first.
#include <windows.h>

#include <bcrypt.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <thread>

namespace kavri {

std::optional<std::string> WindowsSystemServices::environment_variable(std::string_view name) const {
  const std::wstring wide_name = wide_from_utf8(name);
  std::wstring value(256, L'\0');
  while (true) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    // Zero is both "not set" and "set but empty"; only the last error tells them apart.
    if (length == 0)
      return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                        : std::optional<std::string>(std::string());
    if (length < value.size()) {
      value.resize(length);
      return utf8_from_wide(value);
    }
    // Too small: the answer is the size needed, terminating null included.
    value.assign(length, L'\0');
  }
}

std::uint32_t WindowsSystemServices::process_id() const { return ::GetCurrentProcessId(); }

Result<std::array<std::uint8_t, 16>> WindowsSystemServices::secure_random_128() {
  std::array<std::uint8_t, 16> bits{};
  const NTSTATUS status = ::BCryptGenRandom(nullptr, bits.data(), static_cast<ULONG>(bits.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0)
    return Failure{"The system's random source failed (status " +
                   std::to_string(static_cast<unsigned long>(status)) + ")."};
  return bits;
}

Result<std::filesystem::path> WindowsSystemServices::resource_directory() const {
  std::wstring executable(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, executable.data(), static_cast<DWORD>(executable.size()));
    if (length == 0)
      return last_windows_failure();
    // A name that fills the buffer exactly may have been cut short.
    if (length < executable.size()) {
      executable.resize(length);
      return std::filesystem::path(executable).parent_path();
    }
    executable.resize(executable.size() * 2);
  }
}

Result<std::filesystem::path> WindowsSystemServices::user_data_base_directory() const {
  wchar_t* folder = nullptr;
  const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  if (FAILED(found)) {
    ::CoTaskMemFree(folder);
    return windows_failure(static_cast<std::uint32_t>(found));
  }
  std::filesystem::path path(folder);
  ::CoTaskMemFree(folder);
  return path;
}

void WindowsSystemServices::pause(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

} // namespace kavri
