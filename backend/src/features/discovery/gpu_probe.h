#pragma once

#include "features/discovery/system_probe.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace kavri::discovery {

// Display devices under <root>/sys/class/drm, one per PCI card.
std::vector<GpuInfo> read_drm_gpus(const std::filesystem::path& root);

// Parses `nvidia-smi --query-gpu=name,memory.total --format=csv,noheader,nounits`.
std::vector<GpuInfo> parse_nvidia_smi_output(std::string_view output);

// NVIDIA cards as nvidia-smi names them, when the tool is installed.
std::vector<GpuInfo> query_nvidia_smi();

} // namespace kavri::discovery
