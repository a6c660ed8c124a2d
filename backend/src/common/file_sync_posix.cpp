#include "common/file_sync.h"

#include <fcntl.h>
#include <unistd.h>

namespace kavri::common {

namespace {

SyncOutcome sync_to_disk(const std::filesystem::path& path, int flags) {
  const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
  if (descriptor < 0) {
    return SyncOutcome::cannot_open;
  }
  const int result = ::fsync(descriptor);
  ::close(descriptor);
  return result == 0 ? SyncOutcome::written : SyncOutcome::cannot_write;
}

} // namespace

SyncOutcome sync_file_to_disk(const std::filesystem::path& file) { return sync_to_disk(file, O_RDONLY); }

SyncOutcome sync_folder_to_disk(const std::filesystem::path& folder) {
  return sync_to_disk(folder, O_RDONLY | O_DIRECTORY);
}

bool create_private_file(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    return false;
  }
  ::close(descriptor);
  return true;
}

} // namespace kavri::common
