#include "features/discovery/system_probe.h"

#include "common/wide_text.h"
#include "features/discovery/gpu_probe.h"

#include <dxgi.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <type_traits>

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

struct ReleaseComObject {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename Interface>
using ComObject = std::unique_ptr<Interface, ReleaseComObject>;

struct FreeModule {
  void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using LoadedModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeModule>;

struct DisplayAdapter {
  GpuInfo gpu;
  unsigned vendor = 0;
};

constexpr unsigned nvidia_vendor_id = 0x10de;

// The adapters DXGI enumerates, which are the cards Windows drives; the
// software renderer it always adds is no GPU. DXGI is loaded when asked, so
// that a system without it lists no GPU rather than refusing to start.
std::vector<DisplayAdapter> read_display_adapters() {
  const LoadedModule dxgi(::LoadLibraryW(L"dxgi.dll"));
  if (!dxgi) {
    return {};
  }
  using CreateFactory = HRESULT(WINAPI*)(REFIID, void**);
  const auto create_factory = reinterpret_cast<CreateFactory>(
      reinterpret_cast<void*>(::GetProcAddress(dxgi.get(), "CreateDXGIFactory1")));
  IDXGIFactory1* created = nullptr;
  if (create_factory == nullptr ||
      FAILED(create_factory(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&created)))) {
    return {};
  }
  const ComObject<IDXGIFactory1> factory(created);
  std::vector<DisplayAdapter> adapters;
  for (UINT index = 0;; ++index) {
    IDXGIAdapter1* enumerated = nullptr;
    if (FAILED(factory->EnumAdapters1(index, &enumerated))) {
      break; // DXGI_ERROR_NOT_FOUND after the last one
    }
    const ComObject<IDXGIAdapter1> adapter(enumerated);
    DXGI_ADAPTER_DESC1 description{};
    if (FAILED(adapter->GetDesc1(&description)) || (description.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0) {
      continue;
    }
    const std::size_t name_length =
        ::wcsnlen(description.Description, sizeof description.Description / sizeof(WCHAR));
    char vendor[16];
    std::snprintf(vendor, sizeof vendor, "%04x", static_cast<unsigned>(description.VendorId));
    adapters.push_back(
        {gpu_from_adapter(common::utf8_from_wide(std::wstring_view(description.Description, name_length)),
                          vendor, description.DedicatedVideoMemory),
         static_cast<unsigned>(description.VendorId)});
  }
  return adapters;
}

std::vector<GpuInfo> read_gpus(VendorTools vendor_tools) {
  std::vector<DisplayAdapter> adapters = read_display_adapters();
  // When nvidia-smi answers, its cards replace DXGI's NVIDIA adapters, so that
  // a card reads the same on both systems.
  std::vector<GpuInfo> nvidia =
      vendor_tools == VendorTools::Use ? query_nvidia_smi() : std::vector<GpuInfo>{};
  if (!nvidia.empty()) {
    std::erase_if(adapters, [](const DisplayAdapter& adapter) { return adapter.vendor == nvidia_vendor_id; });
  }
  std::vector<GpuInfo> gpus;
  for (DisplayAdapter& adapter : adapters) {
    gpus.push_back(std::move(adapter.gpu));
  }
  gpus.insert(gpus.end(), nvidia.begin(), nvidia.end());
  return gpus;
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
  facts.gpus = read_gpus(sources.vendor_tools);
  return facts;
}

} // namespace kavri::discovery
