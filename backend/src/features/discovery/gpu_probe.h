#pragma once

#include "features/discovery/system_probe.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace kavri::discovery {

// Display devices under <root>/sys/class/drm, one per PCI card.
std::vector<GpuInfo> read_drm_gpus(const std::filesystem::path& root);

// A display adapter as the system itself describes it: its name, its PCI
// vendor id ("10de") and its dedicated memory in bytes (0 when unknown). The
// kind follows the vendor as it does for the cards DRM lists.
GpuInfo gpu_from_adapter(std::string name, std::string_view vendor, std::uint64_t dedicated_memory_bytes);

// Parses `nvidia-smi --query-gpu=name,memory.total --format=csv,noheader,nounits`.
std::vector<GpuInfo> parse_nvidia_smi_output(std::string_view output);

// NVIDIA cards as nvidia-smi names them, when the tool is installed.
std::vector<GpuInfo> query_nvidia_smi();

} // namespace kavri::discovery
