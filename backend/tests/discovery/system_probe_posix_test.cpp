#include "features/discovery/system_probe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace kavri::discovery;

namespace {

// A folder shaped like the parts of / that the probe reads.
class FakeRoot {
public:
  FakeRoot()
      : m_root(std::filesystem::temp_directory_path() /
               ("kavri-discovery-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(m_root);
  }
  ~FakeRoot() { std::filesystem::remove_all(m_root); }

  void write(const std::string& relative, const std::string& content) const {
    std::filesystem::path file = m_root / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << content;
  }

  void add_card(const std::string& card, const std::string& vendor, const std::string& device) const {
    write("sys/class/drm/" + card + "/device/vendor", vendor + "\n");
    write("sys/class/drm/" + card + "/device/device", device + "\n");
  }

  ProbeSources sources() const { return {m_root, VendorTools::Skip}; }

private:
  std::filesystem::path m_root;
};

} // namespace

TEST(SystemProbe, ReadsDistributionKernelMemoryAndGpusFromTheMachine) {
  FakeRoot root;
  root.write("etc/os-release",
             "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
  root.write("proc/sys/kernel/ostype", "Linux\n");
  root.write("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
  root.write("proc/meminfo", "MemTotal:       16303428 kB\nMemFree:         1000000 kB\n");
  root.add_card("card0", "0x8086", "0x46a6");
  root.add_card("card1", "0x10de", "0x28e0");
  root.add_card("card2", "0x1002", "0x73bf");
  root.write("sys/class/drm/card2/device/mem_info_vram_total", "17163091968\n");
  root.add_card("card0-HDMI-A-1", "0x8086", "0x46a6"); // a connector, not a card
  root.write("sys/class/drm/renderD128/device/vendor", "0x8086\n");
  root.write("usr/share/misc/pci.ids",
             "# comment\n10de  NVIDIA Corporation\n\t28e0  AD107M [GeForce RTX 4060 Max-Q / Mobile]\n"
             "8086  Intel Corporation\n\t46a6  Alder Lake-P GT2 [Iris Xe Graphics]\n");

  SystemFacts facts = probe_system(root.sources());
  EXPECT_EQ(describe_operating_system(facts), "Debian GNU/Linux 12 (bookworm) · Linux 6.1.0-18-amd64");
  ASSERT_TRUE(facts.memory_total_gb);
  EXPECT_NEAR(*facts.memory_total_gb, 15.55, 0.01);
  ASSERT_EQ(facts.gpus.size(), 3u);
  EXPECT_EQ(facts.gpus[0].name, "Intel Iris Xe Graphics");
  EXPECT_EQ(facts.gpus[0].kind, GpuKind::Integrated);
  EXPECT_EQ(facts.gpus[1].name, "NVIDIA GeForce RTX 4060 Max-Q / Mobile");
  EXPECT_EQ(facts.gpus[1].kind, GpuKind::Dedicated);
  EXPECT_FALSE(facts.gpus[1].memory_gb) << "DRM does not say how much memory an NVIDIA card has";
  EXPECT_EQ(facts.gpus[2].name, "AMD (PCI 1002:73bf)");
  EXPECT_EQ(facts.gpus[2].kind, GpuKind::Dedicated);
  EXPECT_NEAR(facts.gpus[2].memory_gb.value_or(0), 15.98, 0.01);
}

TEST(SystemProbe, InventsNothingOnABareMachine) {
  FakeRoot root;
  root.write("proc/meminfo", "MemFree: 1 kB\n");
  SystemFacts facts = probe_system(root.sources());
  EXPECT_TRUE(facts.gpus.empty());
  EXPECT_FALSE(facts.memory_total_gb);
  EXPECT_EQ(describe_operating_system(facts), "Unknown operating system");
}
