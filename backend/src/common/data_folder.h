#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kavri::common {

// The data root holds prompts, memories, titles and password hashes: only
// this user may read it. Creates the root private and tightens a root made
// before (the root itself and the named files in it), so that every file and
// folder made in it from now on is private too: on POSIX by the process's
// file mode mask (0600 / 0700), on Windows by the root's access list, which
// its contents inherit.
void make_private_data_root(const std::filesystem::path& root, const std::vector<std::string>& file_names);

// An exclusive lock on a file in the data root, held for the life of the
// process (the system drops it when the process ends, even when killed), so a
// second backend never works on the same database.
class DataFolderLock {
public:
  static constexpr const char* file_name = "kavri-backend.lock";

  // Throws std::runtime_error with a message for people when another live
  // process holds the lock or the file cannot be opened.
  explicit DataFolderLock(const std::filesystem::path& root);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
  // The message for a folder another process holds (its id when it wrote one).
  static std::string in_use_message(const std::filesystem::path& root, const std::string& holder);

  // A descriptor on POSIX, a HANDLE on Windows; -1 when none.
  std::intptr_t m_handle{-1};
};

} // namespace kavri::common
