#include "windows/windows_error.h"

#include <kavri/wide_text.h>

#include <windows.h>

namespace kavri {

Failure windows_failure(std::uint32_t error_code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error_code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text) {
    message = utf8_from_wide(std::wstring_view(text, length));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
      message.pop_back();
  }
  if (text)
    ::LocalFree(text);
  if (message.empty())
    message = "Windows error " + std::to_string(error_code);
  return Failure{message};
}

Failure last_windows_failure() { return windows_failure(::GetLastError()); }

} // namespace kavri
