#include "support/temporary_directory.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kavri::test_support {

TemporaryDirectory::TemporaryDirectory() {
  // The user's own temp folder, which only that user may open on Windows.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::wstring name = L"kavri-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter) + L"-" + std::to_wstring(::GetTickCount64());
    std::error_code error;
    if (std::filesystem::create_directory(base / name, error)) {
      m_path = base / name;
      return;
    }
    if (error) {
      throw std::runtime_error("cannot make a temporary folder: " + error.message());
    }
  }
  throw std::runtime_error("cannot find a free name for a temporary folder");
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

} // namespace kavri::test_support
