#include "common/data_folder.h"

#include "common/utf8_path.h"

namespace kavri::common {

std::string DataFolderLock::in_use_message(const std::filesystem::path& root, const std::string& holder) {
  return "the data folder " + utf8_of(root) + " is in use by another kavri-backend" +
         (holder.empty() ? std::string() : " (process " + holder + ")") +
         "; only one backend may use a data folder at a time.";
}

} // namespace kavri::common
