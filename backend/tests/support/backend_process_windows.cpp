#include "support/backend_process.h"

#include <windows.h>

#include <psapi.h>

namespace kavri::test_support {
namespace {

// The process's working set, Windows' word for its resident memory.
PROCESS_MEMORY_COUNTERS memory_of(std::int64_t process_id) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process_id));
  if (!process) {
    return {};
  }
  if (!::GetProcessMemoryInfo(process, &counters, sizeof counters)) {
    counters = {};
  }
  ::CloseHandle(process);
  return counters;
}

} // namespace

std::size_t BackendProcess::resident_bytes() const { return memory_of(m_process->id()).WorkingSetSize; }

std::size_t BackendProcess::peak_resident_bytes() const {
  return memory_of(m_process->id()).PeakWorkingSetSize;
}

} // namespace kavri::test_support
