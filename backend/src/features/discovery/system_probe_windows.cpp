#include "features/discovery/system_probe.h"

#include "features/discovery/gpu_probe.h"

#include <windows.h>

#include <string>

namespace kavri::discovery {
namespace {

constexpr double bytes_per_gb = 1024.0 * 1024.0 * 1024.0;

// The version the system really runs: GetVersionEx answers what the
// program's manifest claims to support instead.
std::optional<RTL_OSVERSIONINFOW> read_version() {
  using GetVersion = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto get_version =
      ntdll == nullptr
          ? nullptr
          : reinterpret_cast<GetVersion>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
  RTL_OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (get_version == nullptr || get_version(&version) != 0) {
    return std::nullopt;
  }
  return version;
}

std::string product_name(const RTL_OSVERSIONINFOW& version) {
  if (version.dwMajorVersion == 10) {
    // Windows 11 kept the version number 10.0 and changed only the build.
    return version.dwBuildNumber >= 22000 ? "Windows 11" : "Windows 10";
  }
  if (version.dwMajorVersion == 6) {
    switch (version.dwMinorVersion) {
    case 1:
      return "Windows 7";
    case 2:
      return "Windows 8";
    case 3:
      return "Windows 8.1";
    default:
      break;
    }
  }
  return "Windows";
}

std::string architecture_name() {
  SYSTEM_INFO system{};
  ::GetNativeSystemInfo(&system);
  switch (system.wProcessorArchitecture) {
  case PROCESSOR_ARCHITECTURE_AMD64:
    return "x64";
  case PROCESSOR_ARCHITECTURE_ARM64:
    return "ARM64";
  case PROCESSOR_ARCHITECTURE_INTEL:
    return "x86";
  default:
    return {};
  }
}

std::optional<double> read_memory_total_gb() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status) || status.ullTotalPhys == 0) {
    return std::nullopt;
  }
  return static_cast<double>(status.ullTotalPhys) / bytes_per_gb;
}

} // namespace

// Windows has no folder of system files to read, so the sources' root plays
// no part: the facts come from the system's own calls.
SystemFacts probe_system(const ProbeSources& sources) {
  SystemFacts facts;
  if (const auto version = read_version()) {
    facts.distribution = product_name(*version);
    facts.kernel = "Windows NT " + std::to_string(version->dwMajorVersion) + "." +
                   std::to_string(version->dwMinorVersion) + "." + std::to_string(version->dwBuildNumber);
    const std::string architecture = architecture_name();
    if (!architecture.empty()) {
      facts.kernel += " " + architecture;
    }
  }
  facts.memory_total_gb = read_memory_total_gb();
  if (sources.vendor_tools == VendorTools::Use) {
    facts.gpus = query_nvidia_smi();
  }
  return facts;
}

} // namespace kavri::discovery
