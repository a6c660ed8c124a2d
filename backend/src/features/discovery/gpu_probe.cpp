#include "features/discovery/gpu_probe.h"

#include "common/child_process.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace kavri::discovery {
namespace {

constexpr std::string_view nvidia_vendor = "10de";
constexpr std::string_view amd_vendor = "1002";
constexpr std::string_view intel_vendor = "8086";
constexpr double bytes_per_gb = 1024.0 * 1024.0 * 1024.0;
// AMD reports the carve-out of an APU as VRAM too; below this it is shared memory.
constexpr double smallest_dedicated_vram_gb = 2.0;

std::optional<std::string> read_first_line(const std::filesystem::path& file) {
  std::ifstream stream(file);
  std::string line;
  if (!stream || !std::getline(stream, line))
    return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line;
}

// "0x10DE" → "10de"
std::string pci_id(std::string text) {
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)
    text.erase(0, 2);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

struct PciNames {
  std::string vendor;
  std::string device;
};

// The PCI id database that pciutils installs names vendors and devices.
std::optional<PciNames> look_up_pci_names(const std::filesystem::path& root, const std::string& vendor,
                                          const std::string& device) {
  for (const char* relative : {"usr/share/misc/pci.ids", "usr/share/hwdata/pci.ids"}) {
    std::ifstream stream(root / relative);
    if (!stream)
      continue;
    PciNames names;
    bool in_vendor = false;
    std::string line;
    while (std::getline(stream, line)) {
      if (line.empty() || line[0] == '#')
        continue;
      if (line[0] != '\t') {
        if (in_vendor)
          break;
        in_vendor = line.rfind(vendor + "  ", 0) == 0;
        if (in_vendor)
          names.vendor = trim(line.substr(vendor.size()));
        continue;
      }
      if (in_vendor && line.size() > 1 && line[1] != '\t' && line.rfind("\t" + device + "  ", 0) == 0) {
        names.device = trim(line.substr(device.size() + 1));
        return names;
      }
    }
    if (!names.vendor.empty())
      return names;
  }
  return std::nullopt;
}

std::string vendor_display_name(const std::string& vendor) {
  if (vendor == nvidia_vendor)
    return "NVIDIA";
  if (vendor == amd_vendor)
    return "AMD";
  if (vendor == intel_vendor)
    return "Intel";
  return "GPU";
}

std::string gpu_name(const std::filesystem::path& root, const std::string& vendor,
                     const std::string& device) {
  auto names = look_up_pci_names(root, vendor, device);
  if (names && !names->device.empty()) {
    // pci.ids writes marketing names in brackets: "AD107M [GeForce RTX 4060 Max-Q / Mobile]".
    std::string device_name = names->device;
    size_t open = device_name.find('[');
    size_t close = device_name.rfind(']');
    if (open != std::string::npos && close != std::string::npos && close > open)
      device_name = device_name.substr(open + 1, close - open - 1);
    return vendor_display_name(vendor) + " " + device_name;
  }
  return vendor_display_name(vendor) + " (PCI " + vendor + ":" + device + ")";
}

std::optional<double> read_vram_gb(const std::filesystem::path& device_folder) {
  auto text = read_first_line(device_folder / "mem_info_vram_total");
  if (!text)
    return std::nullopt;
  unsigned long long bytes = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), bytes);
  if (error != std::errc() || bytes == 0)
    return std::nullopt;
  return static_cast<double>(bytes) / bytes_per_gb;
}

GpuKind kind_for(const std::string& vendor, std::optional<double> vram_gb) {
  if (vendor == nvidia_vendor)
    return GpuKind::Dedicated;
  if (vendor == intel_vendor)
    return GpuKind::Integrated;
  if (vendor == amd_vendor && vram_gb)
    return *vram_gb >= smallest_dedicated_vram_gb ? GpuKind::Dedicated : GpuKind::Integrated;
  return GpuKind::Unknown;
}

bool is_card_entry(const std::string& name) {
  // card0, card1, ...; connectors are card0-HDMI-A-1 and render nodes renderD128.
  return name.size() > 4 && name.rfind("card", 0) == 0 &&
         std::all_of(name.begin() + 4, name.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

std::vector<GpuInfo> read_drm_gpus(const std::filesystem::path& root) {
  std::vector<GpuInfo> gpus;
  std::error_code error;
  std::filesystem::path drm = root / "sys/class/drm";
  std::vector<std::string> cards;
  for (const auto& entry : std::filesystem::directory_iterator(drm, error)) {
    std::string name = entry.path().filename().string();
    if (is_card_entry(name))
      cards.push_back(name);
  }
  std::sort(cards.begin(), cards.end());
  std::set<std::filesystem::path> seen_devices;
  for (const std::string& card : cards) {
    std::filesystem::path device_folder = drm / card / "device";
    auto vendor_text = read_first_line(device_folder / "vendor");
    auto device_text = read_first_line(device_folder / "device");
    if (!vendor_text || !device_text)
      continue;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(device_folder, error);
    if (!seen_devices.insert(error ? device_folder : canonical).second)
      continue;
    std::string vendor = pci_id(*vendor_text);
    std::string device = pci_id(*device_text);
    std::optional<double> vram_gb = read_vram_gb(device_folder);
    gpus.push_back(GpuInfo{gpu_name(root, vendor, device), kind_for(vendor, vram_gb), vram_gb});
  }
  return gpus;
}

GpuInfo gpu_from_adapter(std::string name, std::string_view vendor, std::uint64_t dedicated_memory_bytes) {
  const std::string vendor_id = pci_id(std::string(vendor));
  std::optional<double> memory_gb;
  if (dedicated_memory_bytes > 0)
    memory_gb = static_cast<double>(dedicated_memory_bytes) / bytes_per_gb;
  name = trim(name);
  if (name.empty())
    name = vendor_display_name(vendor_id) + " (PCI " + vendor_id + ")";
  return GpuInfo{std::move(name), kind_for(vendor_id, memory_gb), memory_gb};
}

std::vector<GpuInfo> parse_nvidia_smi_output(std::string_view output) {
  std::vector<GpuInfo> gpus;
  std::istringstream lines{std::string(output)};
  std::string line;
  while (std::getline(lines, line)) {
    size_t comma = line.rfind(',');
    if (comma == std::string::npos)
      continue;
    std::string name = trim(std::string_view(line).substr(0, comma));
    std::string memory_text = trim(std::string_view(line).substr(comma + 1));
    if (name.empty())
      continue;
    GpuInfo gpu{name, GpuKind::Dedicated, std::nullopt};
    double mebibytes = 0;
    auto [end, error] =
        std::from_chars(memory_text.data(), memory_text.data() + memory_text.size(), mebibytes);
    if (error == std::errc() && mebibytes > 0)
      gpu.memory_gb = mebibytes / 1024.0;
    gpus.push_back(gpu);
  }
  return gpus;
}

std::vector<GpuInfo> query_nvidia_smi() {
  if (!common::find_on_path("nvidia-smi"))
    return {};
  auto result = common::run_and_capture(
      {"nvidia-smi", "--query-gpu=name,memory.total", "--format=csv,noheader,nounits"},
      std::chrono::seconds(5));
  auto* captured = std::get_if<common::CapturedOutput>(&result);
  if (!captured || captured->timed_out || captured->exit_code != 0)
    return {};
  return parse_nvidia_smi_output(captured->standard_output);
}

} // namespace kavri::discovery
