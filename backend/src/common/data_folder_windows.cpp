#include "common/data_folder.h"

#include "common/log.h"
#include "common/utf8_path.h"
#include "common/wide_text.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kavri::common {

namespace {

namespace fs = std::filesystem;

// The lock covers one byte far past the end of the file, so the process id
// at its start stays readable to the process that is refused.
constexpr DWORD lock_offset_high = 0x7fffffff;

struct LocalMemory {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// The access list of the data root: full control for this user and for the
// system account, nobody else. The system account reads every file anyway
// (it holds the backup and ownership privileges); granting it keeps the
// system's own backup, indexing and malware scanning working on the folder,
// as Windows does for the user's profile folders.
std::unique_ptr<ACL, LocalMemory> private_access_list(DWORD inheritance) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    throw std::runtime_error("cannot read this process's user: " + system_error_text(::GetLastError()));
  }
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::unique_ptr<std::byte[]> user(new std::byte[size]);
  const BOOL read = ::GetTokenInformation(token, TokenUser, user.get(), size, &size);
  const DWORD read_error = ::GetLastError();
  ::CloseHandle(token);
  if (!read) {
    throw std::runtime_error("cannot read this process's user: " + system_error_text(read_error));
  }
  PSID system = nullptr;
  if (!::ConvertStringSidToSidW(L"S-1-5-18", &system)) {
    throw std::runtime_error("cannot name the system account: " + system_error_text(::GetLastError()));
  }
  const std::unique_ptr<void, LocalMemory> system_owner(system);
  EXPLICIT_ACCESS_W entries[2] = {};
  const PSID sids[2] = {reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, system};
  for (int index = 0; index < 2; ++index) {
    entries[index].grfAccessPermissions = GENERIC_ALL;
    entries[index].grfAccessMode = SET_ACCESS;
    entries[index].grfInheritance = inheritance;
    entries[index].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entries[index].Trustee.TrusteeType = TRUSTEE_IS_USER;
    entries[index].Trustee.ptstrName = static_cast<LPWSTR>(sids[index]);
  }
  ACL* list = nullptr;
  const DWORD result = ::SetEntriesInAclW(2, entries, nullptr, &list);
  if (result != ERROR_SUCCESS) {
    throw std::runtime_error("cannot make a private access list: " + system_error_text(result));
  }
  return std::unique_ptr<ACL, LocalMemory>(list);
}

// Replaces the access list of `path` with `list`, protected from what its
// parent would pass down.
void apply_access_list(const fs::path& path, ACL* list) {
  std::wstring name = path.wstring();
  const DWORD result = ::SetNamedSecurityInfoW(
      name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
      nullptr, list, nullptr);
  if (result != ERROR_SUCCESS) {
    throw std::runtime_error("cannot make " + utf8_of(path) + " private: " + system_error_text(result));
  }
}

std::string read_holder(HANDLE file) {
  char buffer[32] = {};
  DWORD count = 0;
  OVERLAPPED start{};
  if (!::ReadFile(file, buffer, sizeof buffer - 1, &count, &start)) {
    count = 0;
  }
  std::string holder(buffer, count);
  while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r' || holder.back() == ' ')) {
    holder.pop_back();
  }
  return holder;
}

} // namespace

void make_private_data_root(const fs::path& root, const std::vector<std::string>& file_names) {
  const auto folder_list = private_access_list(SUB_CONTAINERS_AND_OBJECTS_INHERIT);
  std::error_code error;
  if (!fs::exists(root, error)) {
    // Made private from its first moment; the list below also reaches a root made before.
    fs::create_directories(root.parent_path());
    SECURITY_DESCRIPTOR descriptor{};
    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&descriptor, TRUE, folder_list.get(), FALSE);
    ::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    if (!::CreateDirectoryW(root.c_str(), &attributes) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      throw std::runtime_error("cannot make the data folder " + utf8_of(root) + ": " +
                               system_error_text(::GetLastError()));
    }
  }
  apply_access_list(root, folder_list.get());
  const auto file_list = private_access_list(NO_INHERITANCE);
  for (const auto& name : file_names) {
    const fs::path file = root / path_from_utf8(name);
    if (fs::is_regular_file(fs::symlink_status(file, error))) {
      apply_access_list(file, file_list.get());
    }
  }
}

DataFolderLock::DataFolderLock(const fs::path& root) {
  const fs::path path = root / file_name;
  // Others may read the process id and try the lock, but never delete the
  // file from under it.
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open the data folder's lock file " + utf8_of(path) + ": " +
                             system_error_text(::GetLastError()));
  }
  OVERLAPPED where{};
  where.OffsetHigh = lock_offset_high;
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    const DWORD lock_error = ::GetLastError();
    const std::string holder = read_holder(file);
    ::CloseHandle(file);
    if (lock_error == ERROR_LOCK_VIOLATION || lock_error == ERROR_IO_PENDING) {
      throw std::runtime_error(in_use_message(root, holder));
    }
    throw std::runtime_error("cannot lock the data folder " + utf8_of(root) + ": " +
                             system_error_text(lock_error));
  }
  m_handle = reinterpret_cast<std::intptr_t>(file);
  const std::string holder = std::to_string(::GetCurrentProcessId()) + "\n";
  DWORD written = 0;
  OVERLAPPED start{};
  if (!::WriteFile(file, holder.data(), static_cast<DWORD>(holder.size()), &written, &start) ||
      written != holder.size() ||
      ::SetFilePointer(file, static_cast<LONG>(holder.size()), nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER ||
      !::SetEndOfFile(file)) {
    // The process id only makes a refusal clearer; the lock holds without it.
    log_info("could not record the process id in the data folder's lock file: " +
             system_error_text(::GetLastError()));
  }
}

DataFolderLock::~DataFolderLock() {
  if (m_handle != -1) {
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
  }
}

} // namespace kavri::common
