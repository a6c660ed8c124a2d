#pragma once

#include "common/child_process.h"
#include "mcp/client.h"
#include "support/child_process.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavri::mcp::testing {

// testing/mcp-servers, where the set-up installs the npm tool servers.
std::filesystem::path tool_servers_folder();
// The entry script of an installed npm server ("server-everything/dist/index.js"),
// or nothing when node or the modules are not installed.
std::optional<std::filesystem::path> installed_server(const std::string& relative_entry);
std::filesystem::path misbehaving_server_script();
std::filesystem::path misbehaving_http_server_script();

// A tool server started for one test, spoken to over its standard streams;
// killed when the test ends.
class StdioServer {
public:
  explicit StdioServer(const std::vector<std::string>& argv);
  std::unique_ptr<Transport> transport() const;

private:
  std::optional<common::ChildProcess> m_process;
};

// A tool server that listens on a loopback port; its output goes to the
// test's own, so a server that logs every request never blocks on a pipe.
class ListeningServer {
public:
  // Starts `program` (looked up on PATH) and waits until the port answers HTTP
  // (OPTIONS, which no server holds open as it may a GET).
  ListeningServer(const std::string& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment, std::uint16_t port);
  std::string url(const std::string& path) const;

private:
  std::uint16_t m_port;
  std::unique_ptr<test_support::ChildProcess> m_process;
};

ClientOptions test_options();

} // namespace kavri::mcp::testing

// Tests of real npm servers skip, saying why, where node or the modules are
// missing; the project's set-up installs both, so they run in CI.
#define KAVRI_REQUIRE_SERVER(variable, entry)                         \
  auto variable = ::kavri::mcp::testing::installed_server(entry);     \
  if (!variable)                                                      \
  GTEST_SKIP() << "node or " << (entry) << " is not installed under " \
               << ::kavri::mcp::testing::tool_servers_folder()        \
               << "; run `source scripts/lib/setup.sh && kavri_ensure_mcp_servers`"

// The tests' own misbehaving servers are Python scripts: where python3 is not
// on the system's PATH (Wine's has none), their tests skip, saying so.
#define KAVRI_REQUIRE_PROGRAM(program)         \
  if (!::kavri::common::find_on_path(program)) \
  GTEST_SKIP() << (program) << " is not on this system's PATH"
