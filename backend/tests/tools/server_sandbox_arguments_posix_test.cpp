#include "features/runner/server_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kavri::runner {
namespace {

std::ptrdiff_t position_of(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& sequence) {
  auto found = std::search(arguments.begin(), arguments.end(), sequence.begin(), sequence.end());
  return found == arguments.end() ? -1 : found - arguments.begin();
}

TEST(ServerSandboxArguments, GrantsOnlyWhatThePersonChoseAndRunsTheServerItself) {
  service::SandboxedProgram program;
  program.argv = {"/usr/bin/node", "/srv/node_modules/server/index.js", "--root", "/data"};
  program.environment = {{"API_KEY", "secret"}};
  program.folders = {{"/tmp/docs", false}, {"/tmp/out", true}};
  program.installed_folders = {"/srv/node_modules"};
  HostLayout layout{{"/usr"}, {}, {}};

  auto closed = server_bubblewrap_arguments("/usr/bin/bwrap", program, SandboxLimits{}, layout);
  EXPECT_NE(position_of(closed, {"--unshare-net"}), -1);
  EXPECT_EQ(position_of(closed, {"--ro-bind", "/etc/resolv.conf", "/etc/resolv.conf"}), -1);
  EXPECT_NE(position_of(closed, {"--ro-bind", "/srv/node_modules", "/srv/node_modules"}), -1);
  EXPECT_NE(position_of(closed, {"--ro-bind", "/tmp/docs", "/tmp/docs"}), -1);
  EXPECT_NE(position_of(closed, {"--bind", "/tmp/out", "/tmp/out"}), -1);
  // After the memory file system on /tmp, or the grant would be hidden under it.
  EXPECT_GT(position_of(closed, {"--bind", "/tmp/out", "/tmp/out"}),
            position_of(closed, {"--tmpfs", "/tmp"}));
  EXPECT_NE(position_of(closed, {"--clearenv"}), -1);
  EXPECT_NE(position_of(closed, {"--setenv", "API_KEY", "secret"}), -1);
  EXPECT_EQ(
      position_of(closed, {"--", "/usr/bin/node", "/srv/node_modules/server/index.js", "--root", "/data"}),
      static_cast<std::ptrdiff_t>(closed.size() - 5));

  program.network_allowed = true;
  auto open = server_bubblewrap_arguments("/usr/bin/bwrap", program, SandboxLimits{}, layout);
  EXPECT_EQ(position_of(open, {"--unshare-net"}), -1);
  EXPECT_NE(position_of(open, {"--unshare-pid"}), -1) << "only the network is shared";
}

} // namespace
} // namespace kavri::runner
