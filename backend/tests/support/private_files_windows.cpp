#include "support/private_files.h"

#include "support/access_list_windows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>

namespace kavri::test_support {

std::optional<std::string> privacy_not_visible() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr) {
    return "Wine does not keep a file's access list as set, so who may open a file cannot be seen here";
  }
  return std::nullopt;
}

void expect_private(const std::filesystem::path& path) {
  // The system's own account (LocalSystem) keeps its access everywhere.
  const std::set<std::string> only_user_and_system{"allow:" + current_user_sid(), "allow:S-1-5-18"};
  EXPECT_EQ(access_list_of(path).entries, only_user_and_system) << path;
}

} // namespace kavri::test_support
