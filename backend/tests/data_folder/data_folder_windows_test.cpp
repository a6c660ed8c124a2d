#include "common/data_folder.h"

#include "support/temporary_directory.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace kavri::common {
namespace {

namespace fs = std::filesystem;

std::wstring sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) {
    return L"?";
  }
  std::wstring copy(text);
  ::LocalFree(text);
  return copy;
}

std::wstring current_user_sid() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  ::CloseHandle(token);
  return sid_text(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

// Who the access list of `path` lets in ("allow:" or "deny:" and the SID),
// and whether the list is protected from what its parent passes down.
struct AccessList {
  std::set<std::wstring> entries;
  bool is_protected = false;
};

AccessList access_list_of(const fs::path& path) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  AccessList result;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot read the access list of " << path;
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
      result.entries.insert(L"allow:" + sid_text(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart));
    } else {
      result.entries.insert(L"other ACE type " + std::to_wstring(header->AceType));
    }
  }
  ::LocalFree(descriptor);
  return result;
}

// Wine accepts an access list for a file but reads back one made from the
// file's Unix mode bits (Everyone, the system, the owner; not protected), so
// what this test checks exists only on Windows itself.
bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(PrivateDataRoot, LetsInOnlyTheUserAndTheSystemByTheAccessList) {
  test_support::TemporaryDirectory scratch;
  const fs::path root = scratch.path() / "made" / "root";
  const fs::path earlier = scratch.path() / "earlier";
  fs::create_directories(earlier);
  std::ofstream(earlier / "kept.db") << "data";

  make_private_data_root(root, {"kept.db"});
  make_private_data_root(earlier, {"kept.db", "missing.db"});
  std::ofstream(root / "new.db") << "data";
  fs::create_directories(root / "backups");
  std::ofstream(root / "backups" / "copy.db") << "data";

  EXPECT_FALSE(fs::exists(earlier / "missing.db")) << "a named file is tightened, never made";
  if (running_under_wine()) {
    GTEST_SKIP() << "Wine does not keep a file's access list as set";
  }

  const std::set<std::wstring> only_user_and_system{L"allow:" + current_user_sid(), L"allow:S-1-5-18"};
  const struct {
    fs::path path;
    bool is_protected;
  } cases[] = {
      {root, true},
      {earlier, true},
      {earlier / "kept.db", true},
      {root / "new.db", false},
      {root / "backups", false},
      {root / "backups" / "copy.db", false},
  };
  for (const auto& test_case : cases) {
    const AccessList list = access_list_of(test_case.path);
    EXPECT_EQ(list.entries, only_user_and_system) << test_case.path;
    EXPECT_EQ(list.is_protected, test_case.is_protected) << test_case.path;
  }
}

} // namespace
} // namespace kavri::common
