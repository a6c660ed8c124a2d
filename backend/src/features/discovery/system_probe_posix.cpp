#include "features/discovery/system_probe.h"

#include "features/discovery/gpu_probe.h"

#include <sys/utsname.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace kavri::discovery {
namespace {

constexpr double kibibytes_per_gb = 1024.0 * 1024.0;

std::string read_first_line(const std::filesystem::path& file) {
  std::ifstream stream(file);
  std::string line;
  std::getline(stream, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line;
}

std::string unquote(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

std::string read_distribution(const std::filesystem::path& root) {
  for (const char* relative : {"etc/os-release", "usr/lib/os-release"}) {
    std::ifstream stream(root / relative);
    if (!stream)
      continue;
    std::string line;
    std::string name;
    while (std::getline(stream, line)) {
      if (line.rfind("PRETTY_NAME=", 0) == 0)
        return unquote(line.substr(12));
      if (line.rfind("NAME=", 0) == 0)
        name = unquote(line.substr(5));
    }
    if (!name.empty())
      return name;
  }
  return {};
}

std::string read_kernel(const std::filesystem::path& root) {
  std::string type = read_first_line(root / "proc/sys/kernel/ostype");
  std::string release = read_first_line(root / "proc/sys/kernel/osrelease");
  if (!type.empty() && !release.empty())
    return type + " " + release;
  if (root != "/")
    return {};
  utsname names{};
  if (::uname(&names) != 0)
    return {};
  return std::string(names.sysname) + " " + names.release;
}

std::optional<double> read_memory_total_gb(const std::filesystem::path& root) {
  std::ifstream stream(root / "proc/meminfo");
  std::string line;
  while (std::getline(stream, line)) {
    if (line.rfind("MemTotal:", 0) != 0)
      continue;
    std::istringstream fields(line.substr(9));
    double kibibytes = 0;
    if (fields >> kibibytes && kibibytes > 0)
      return kibibytes / kibibytes_per_gb;
    return std::nullopt;
  }
  return std::nullopt;
}

} // namespace

SystemFacts probe_system(const ProbeSources& sources) {
  SystemFacts facts;
  facts.distribution = read_distribution(sources.root);
  facts.kernel = read_kernel(sources.root);
  facts.memory_total_gb = read_memory_total_gb(sources.root);
  facts.gpus = read_drm_gpus(sources.root);
  if (sources.vendor_tools == VendorTools::Skip)
    return facts;
  // nvidia-smi knows the marketing name and the memory, which DRM does not.
  std::vector<GpuInfo> nvidia = query_nvidia_smi();
  if (!nvidia.empty()) {
    std::erase_if(facts.gpus, [](const GpuInfo& gpu) { return gpu.name.rfind("NVIDIA", 0) == 0; });
    facts.gpus.insert(facts.gpus.end(), nvidia.begin(), nvidia.end());
  }
  return facts;
}

} // namespace kavri::discovery
