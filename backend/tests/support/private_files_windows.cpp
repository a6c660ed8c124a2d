#include "support/private_files.h"

#include "common/wide_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <set>

namespace kavri::test_support {
namespace {

namespace fs = std::filesystem;

std::string sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) {
    return "?";
  }
  std::string copy = common::utf8_from_wide(text);
  ::LocalFree(text);
  return copy;
}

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

// Whom the access list of `path` lets in: "allow:" and the SID of each entry.
std::set<std::string> access_list_of(const fs::path& path) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::set<std::string> entries;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    entries.insert("unreadable access list");
    return entries;
  }
  for (DWORD index = 0; list != nullptr && index < list->AceCount; ++index) {
    ACE_HEADER* header = nullptr;
    ::GetAce(list, index, reinterpret_cast<void**>(&header));
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      entries.insert("allow:" + sid_text(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart));
    } else {
      entries.insert("entry of type " + std::to_string(header->AceType));
    }
  }
  ::LocalFree(descriptor);
  return entries;
}

} // namespace

std::optional<std::string> privacy_not_visible() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr) {
    return "Wine does not keep a file's access list as set, so who may open a file cannot be seen here";
  }
  return std::nullopt;
}

void expect_private(const fs::path& path) {
  // The system's own account (LocalSystem) keeps its access everywhere.
  const std::set<std::string> only_user_and_system{"allow:" + current_user_sid(), "allow:S-1-5-18"};
  EXPECT_EQ(access_list_of(path), only_user_and_system) << path;
}

} // namespace kavri::test_support
