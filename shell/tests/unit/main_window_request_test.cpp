#include "app/main_window_configuration.h"

#include <gtest/gtest.h>

namespace kavri {
namespace {

TEST(MainWindowRequest, OpensTheInterfaceDrawnWithoutTheGpuCompositor) {
  const auto request = main_window_request();
  EXPECT_EQ(request.label, identity::main_window_label);
  EXPECT_EQ(request.title, identity::product_name);
  EXPECT_EQ(request.url, "kavri://localhost/index.html");
  EXPECT_EQ(request.width, main_window_size.width);
  EXPECT_EQ(request.height, main_window_size.height);
  // The compositor's layers cost the web process tens of megabytes.
  EXPECT_EQ(request.acceleration, GraphicsAcceleration::Never);
}

} // namespace
} // namespace kavri
