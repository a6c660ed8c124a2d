#include "common/data_folder.h"

#include "common/log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavri::common {

namespace {

namespace fs = std::filesystem;

// Sets the mode of a file or folder the process owns; never follows a link.
void restrict_mode(const fs::path& path, fs::perms mode) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (error || !fs::exists(status) || fs::is_symlink(status)) {
    return;
  }
  if ((status.permissions() & fs::perms::all) == mode) {
    return;
  }
  fs::permissions(path, mode, fs::perm_options::replace, error);
  if (error) {
    throw std::runtime_error("cannot make " + path.string() + " private: " + error.message());
  }
}

std::string read_holder(int descriptor) {
  char buffer[32] = {};
  const auto count = ::pread(descriptor, buffer, sizeof buffer - 1, 0);
  std::string holder = count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
  while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) {
    holder.pop_back();
  }
  return holder;
}

} // namespace

void make_private_data_root(const fs::path& root, const std::vector<std::string>& file_names) {
  ::umask(0077);
  fs::create_directories(root);
  restrict_mode(root, fs::perms::owner_all);
  for (const auto& name : file_names) {
    restrict_mode(root / name, fs::perms::owner_read | fs::perms::owner_write);
  }
}

DataFolderLock::DataFolderLock(const fs::path& root) {
  const fs::path path = root / file_name;
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    throw std::runtime_error("cannot open the data folder's lock file " + path.string() + ": " +
                             std::strerror(errno));
  }
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int lock_error = errno;
    const std::string holder = read_holder(descriptor);
    ::close(descriptor);
    if (lock_error == EWOULDBLOCK) {
      throw std::runtime_error(in_use_message(root, holder));
    }
    throw std::runtime_error("cannot lock the data folder " + root.string() + ": " +
                             std::strerror(lock_error));
  }
  m_handle = descriptor;
  const std::string holder = std::to_string(::getpid()) + "\n";
  if (::ftruncate(descriptor, 0) != 0 ||
      ::pwrite(descriptor, holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size())) {
    // The process id only makes a refusal clearer; the lock holds without it.
    log_info(std::string("could not record the process id in the data folder's lock file: ") +
             std::strerror(errno));
  }
}

DataFolderLock::~DataFolderLock() {
  if (m_handle >= 0) {
    ::close(static_cast<int>(m_handle));
  }
}

} // namespace kavri::common
