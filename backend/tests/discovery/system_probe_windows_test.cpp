#include "features/discovery/system_probe.h"

#include <gtest/gtest.h>

using namespace kavri::discovery;

// Windows has no system files to stand in for: the probe asks the running
// system, so the test checks the shape of what it says.
TEST(SystemProbe, AsksWindowsForItsVersionAndMemory) {
  const SystemFacts facts = probe_system({"/", VendorTools::Skip});
  EXPECT_EQ(facts.distribution.rfind("Windows", 0), 0u) << facts.distribution;
  EXPECT_EQ(facts.kernel.rfind("Windows NT ", 0), 0u) << facts.kernel;
  ASSERT_TRUE(facts.memory_total_gb);
  EXPECT_GT(*facts.memory_total_gb, 0.1);
  EXPECT_TRUE(facts.gpus.empty()) << "without the vendor tools nothing names a graphics card";
  EXPECT_EQ(describe_operating_system(facts), facts.distribution + " · " + facts.kernel);
}
