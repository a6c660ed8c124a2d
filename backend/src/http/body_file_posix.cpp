#include "http/body_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kavri::http {

namespace {

// O_TMPFILE makes the file without a name; where the file system lacks it, a
// named file is made and its name removed at once.
int open_nameless_descriptor(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor >= 0) {
    return descriptor;
  }
  std::string name = (folder / "kavri-body-XXXXXX").string();
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) {
    ::unlink(name.c_str());
    ::fchmod(named, 0600);
  }
  return named;
}

} // namespace

std::FILE* BodyFile::open_nameless_file(const std::filesystem::path& folder) {
  const int descriptor = open_nameless_descriptor(folder);
  if (descriptor < 0) {
    throw std::runtime_error("Cannot make a file for the request body in " + folder.string() + ": " +
                             std::strerror(errno));
  }
  std::FILE* file = ::fdopen(descriptor, "w+b");
  if (file == nullptr) {
    ::close(descriptor);
    throw std::runtime_error("Cannot open the file for the request body: " +
                             std::string(std::strerror(errno)));
  }
  return file;
}

} // namespace kavri::http
