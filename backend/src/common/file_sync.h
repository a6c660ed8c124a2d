#pragma once

#include <filesystem>

namespace kavri::common {

enum class SyncOutcome { written, cannot_open, cannot_write };

// Makes a file's bytes durable on disk.
SyncOutcome sync_file_to_disk(const std::filesystem::path& file);
// Makes the names in a folder durable (a new or renamed file in it).
SyncOutcome sync_folder_to_disk(const std::filesystem::path& folder);

// Makes `path` a new empty file that only this user may read or write,
// whatever the process's defaults; false when it exists already, is a link
// or cannot be made.
bool create_private_file(const std::filesystem::path& path);

} // namespace kavri::common
