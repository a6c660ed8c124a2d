#include "fixtures/sidecar_fixture.h"

#include <gtest/gtest.h>

namespace kavri::testing {
namespace {

using SupervisorPosixTest = SidecarFixture;

// On Windows the folder's access list decides instead, and the backend sets it.
TEST_F(SupervisorPosixTest, OnlyThisUserMayReadTheDataRoot) {
  ASSERT_TRUE(start_backend(platform(), state).ok());
  EXPECT_EQ(std::filesystem::status(expected_data_root()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  ASSERT_TRUE(stop_backend(state).ok());
}

} // namespace
} // namespace kavri::testing
