#include "support/backend_process.h"

#include <fstream>

namespace kavri::test_support {
namespace {

// A "VmRSS:   1234 kB" line of the process's status file, in bytes.
std::size_t status_bytes(std::int64_t process_id, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(process_id) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      return std::stoul(line.substr(field.size() + 1)) * 1024;
    }
  }
  return 0;
}

} // namespace

std::size_t BackendProcess::resident_bytes() const { return status_bytes(m_process->id(), "VmRSS"); }

std::size_t BackendProcess::peak_resident_bytes() const { return status_bytes(m_process->id(), "VmHWM"); }

} // namespace kavri::test_support
