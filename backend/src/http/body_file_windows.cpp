#include "http/body_file.h"

#include "common/utf8_path.h"
#include "common/wide_text.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kavri::http {

namespace {

// A name no other body file of this or another process has at this moment.
std::wstring fresh_name() {
  static std::atomic<unsigned long long> counter{0};
  return L"kavri-body-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) +
         L"-" + std::to_wstring(::GetTickCount64());
}

// Windows has no file without a name; this one is deleted when its handle
// closes (also when the process is killed), and while it exists the share
// mode keeps every other opener out.
HANDLE create_nameless_file(const std::filesystem::path& folder) {
  while (true) {
    const std::filesystem::path path = folder / fresh_name();
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
      return file;
    }
  }
}

} // namespace

std::FILE* BodyFile::open_nameless_file(const std::filesystem::path& folder) {
  const HANDLE handle = create_nameless_file(folder);
  if (handle == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("Cannot make a file for the request body in " + common::utf8_of(folder) + ": " +
                             common::system_error_text(::GetLastError()));
  }
  const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (descriptor < 0) {
    ::CloseHandle(handle);
    throw std::runtime_error("Cannot open the file for the request body: " +
                             std::string(std::strerror(errno)));
  }
  std::FILE* file = ::_fdopen(descriptor, "w+b");
  if (file == nullptr) {
    ::_close(descriptor);
    throw std::runtime_error("Cannot open the file for the request body: " +
                             std::string(std::strerror(errno)));
  }
  return file;
}

} // namespace kavri::http
