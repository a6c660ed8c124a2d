#include "assets/embedded_interface.h"
#include "assets/asset_responder.h"

#include <gtest/gtest.h>

namespace kavri::testing {
namespace {

TEST(AssetTable, TheBuiltInterfaceIsEmbedded) {
  const auto& table = embedded::asset_table();
  const auto* index = table.find("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->mime_type, "text/html; charset=utf-8");
  EXPECT_GE(table.script_hash_sources.size(), 2u) << "the theme bootstrap and the bridge script";
  EXPECT_NE(table.find(runner_preview_path), nullptr);
}

} // namespace
} // namespace kavri::testing
