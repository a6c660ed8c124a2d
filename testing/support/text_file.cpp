#include "support/text_file.h"

#include <fstream>
#include <sstream>

namespace kavri::test_support {

std::string read_text_file(const std::filesystem::path& path) {
  // Binary: on Windows text mode would drop each \r and stop at the first 0x1A.
  std::ifstream file(path, std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

} // namespace kavri::test_support
