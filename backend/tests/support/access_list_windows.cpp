#include "support/access_list_windows.h"

#include "common/wide_text.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace kavri::test_support {
namespace {

std::string sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) {
    return "?";
  }
  std::string copy = common::utf8_from_wide(text);
  ::LocalFree(text);
  return copy;
}

} // namespace

std::string current_user_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return "?";
  }
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  const bool read = ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  ::CloseHandle(token);
  return read ? sid_text(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) : "?";
}

AccessList access_list_of(const std::filesystem::path& path) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  AccessList result;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    result.entries.insert("unreadable access list");
    return result;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  result.is_protected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD index = 0; list != nullptr && index < list->AceCount; ++index) {
    ACE_HEADER* header = nullptr;
    ::GetAce(list, index, reinterpret_cast<void**>(&header));
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      result.entries.insert("allow:" + sid_text(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart));
    } else {
      result.entries.insert("entry of type " + std::to_string(header->AceType));
    }
  }
  ::LocalFree(descriptor);
  return result;
}

} // namespace kavri::test_support
