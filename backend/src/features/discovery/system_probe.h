#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavri::discovery {

enum class GpuKind { Dedicated, Integrated, Unknown };

struct GpuInfo {
  std::string name;
  GpuKind kind = GpuKind::Unknown;
  std::optional<double> memory_gb;
};

struct SystemFacts {
  std::string distribution;
  std::string kernel;
  std::optional<double> memory_total_gb;
  std::vector<GpuInfo> gpus;
};

enum class VendorTools { Use, Skip };

// Where the probe reads from. Tests point the root at a fixture folder that
// mirrors /etc, /proc and /sys, and skip the vendor tools.
struct ProbeSources {
  std::filesystem::path root = "/";
  VendorTools vendor_tools = VendorTools::Use;
};

// Reads what the machine itself reports; a fact it cannot read stays empty
// rather than being guessed.
SystemFacts probe_system(const ProbeSources& sources);

std::string gpu_kind_name(GpuKind kind);
// "Debian GNU/Linux 12 (bookworm) · Linux 6.1.0", or what part of it is known.
std::string describe_operating_system(const SystemFacts& facts);

} // namespace kavri::discovery
