#include "windows/current_user.h"

#include "windows/unique_handle.h"
#include "windows/windows_error.h"

// The Windows headers below need the types of this one first.
#include <windows.h>

#include <sddl.h>
#include <vector>

namespace kavri {

Result<std::wstring> current_user_sid() {
  HANDLE token_handle = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token_handle))
    return last_windows_failure();
  UniqueHandle token(token_handle);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
    return last_windows_failure();
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
    return last_windows_failure();
  std::wstring sid(text);
  ::LocalFree(text);
  return sid;
}

} // namespace kavri
