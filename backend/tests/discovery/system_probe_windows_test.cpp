#include "features/discovery/system_probe.h"

#include <gtest/gtest.h>

#include <string>

using namespace kavri::discovery;

// Windows has no system files to stand in for: the probe asks the running
// system, so the test checks the shape of what it says.
TEST(SystemProbe, AsksWindowsForItsVersionAndMemory) {
  const SystemFacts facts = probe_system({"/", VendorTools::Skip});
  EXPECT_EQ(facts.distribution.rfind("Windows", 0), 0u) << facts.distribution;
  EXPECT_EQ(facts.kernel.rfind("Windows NT ", 0), 0u) << facts.kernel;
  ASSERT_TRUE(facts.memory_total_gb);
  EXPECT_GT(*facts.memory_total_gb, 0.1);
  EXPECT_EQ(describe_operating_system(facts), facts.distribution + " · " + facts.kernel);
}

// Which adapters there are is the machine's business (Wine reports what its
// own graphics layer offers); each one listed must still be a whole record.
TEST(SystemProbe, ListsTheDisplayAdaptersDxgiReports) {
  const SystemFacts facts = probe_system({"/", VendorTools::Skip});
  std::string listed;
  for (const GpuInfo& gpu : facts.gpus) {
    SCOPED_TRACE(gpu.name);
    EXPECT_FALSE(gpu.name.empty());
    EXPECT_NE(gpu.name.find("Microsoft Basic Render"), 0u) << "the software renderer is no GPU";
    if (gpu.memory_gb) {
      EXPECT_GT(*gpu.memory_gb, 0.0);
    }
    listed += gpu.name + " · " + gpu_kind_name(gpu.kind) + " · " +
              (gpu.memory_gb ? std::to_string(*gpu.memory_gb) + " GB" : "no memory figure") + "; ";
  }
  ::testing::Test::RecordProperty("gpus", listed);
}
