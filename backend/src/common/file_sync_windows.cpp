#include "common/file_sync.h"

#include <windows.h>

namespace kavri::common {

SyncOutcome sync_file_to_disk(const std::filesystem::path& file) {
  // FlushFileBuffers needs a handle that may write.
  const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return SyncOutcome::cannot_open;
  }
  const BOOL flushed = ::FlushFileBuffers(handle);
  ::CloseHandle(handle);
  return flushed ? SyncOutcome::written : SyncOutcome::cannot_write;
}

// Windows offers no flush of a folder's names: NTFS commits a creation or
// rename to its own log, which survives a crash without one.
SyncOutcome sync_folder_to_disk(const std::filesystem::path& folder) {
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return SyncOutcome::cannot_open;
  }
  return SyncOutcome::written;
}

// The file takes its access list from its folder, which the data root's
// list (only this user) reaches by inheritance.
bool create_private_file(const std::filesystem::path& path) {
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  ::CloseHandle(handle);
  return true;
}

} // namespace kavri::common
