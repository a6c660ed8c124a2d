/*
 * Turns a GetLastError code into the system's message in UTF-8 followed by "(error N)", or into
 * "system error N" when the system has no text for it.
 */
#include "common/wide_text.h"

#include <windows.h>

namespace kavri::common {

std::string system_error_text(unsigned long code) {
  wchar_t* message = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // FormatMessageW allocates the message itself; LocalFree releases it whether or not a message
  // came back.
  std::wstring text = length > 0 ? std::wstring(message, length) : std::wstring();
  ::LocalFree(message);
  // The line break and final period are trimmed, so the text can sit inside a longer sentence.
  while (!text.empty() &&
         (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) {
    return "system error " + std::to_string(code);
  }
  return utf8_from_wide(text) + " (error " + std::to_string(code) + ")";
}

} // namespace kavri::common
