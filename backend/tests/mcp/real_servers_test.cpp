// The client against the protocol's own test servers from npm, over stdio and
// streamable HTTP.
#include "mcp/tool_servers.h"
#include "support/free_port.h"
#include "support/temporary_directory.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace kavri::mcp {
namespace {

using testing::StdioServer;

constexpr const char* everything_entry = "server-everything/dist/index.js";

bool has_tool(const std::vector<ToolDefinition>& tools, const std::string& name) {
  for (const auto& tool : tools) {
    if (tool.name == name)
      return true;
  }
  return false;
}

McpResult<ToolCallResult> call(Client& client, const std::string& name, const nlohmann::json& arguments) {
  ToolCallOptions options;
  return client.call_tool(name, arguments, options);
}

// What every transport must carry the same way: the handshake, the tool list,
// plain calls, progress, stop and ping.
void exercise_everything_server(Client& client) {
  auto server_info = client.initialize();
  ASSERT_TRUE(server_info.ok()) << server_info.error().message;
  EXPECT_FALSE(server_info.value().value("name", "").empty());
  EXPECT_FALSE(client.protocol_version().empty());

  auto tools = client.list_tools();
  ASSERT_TRUE(tools.ok()) << tools.error().message;
  for (const char* name : {"echo", "get-sum", "trigger-long-running-operation", "get-tiny-image"})
    EXPECT_TRUE(has_tool(tools.value(), name)) << name;

  auto echoed = call(client, "echo", {{"message", "hello there"}});
  ASSERT_TRUE(echoed.ok()) << echoed.error().message;
  EXPECT_EQ(echoed.value().text, "Echo: hello there");
  EXPECT_FALSE(echoed.value().is_error);
  EXPECT_GT(echoed.value().size_bytes, echoed.value().text.size());

  auto sum = call(client, "get-sum", {{"a", 2}, {"b", 3}});
  ASSERT_TRUE(sum.ok()) << sum.error().message;
  EXPECT_NE(sum.value().text.find("5"), std::string::npos) << sum.value().text;

  auto image = call(client, "get-tiny-image", nlohmann::json::object());
  ASSERT_TRUE(image.ok()) << image.error().message;
  EXPECT_NE(image.value().text.find("[image, "), std::string::npos) << image.value().text;

  auto wrong = call(client, "get-sum", {{"a", "not a number"}});
  EXPECT_TRUE(!wrong.ok() || wrong.value().is_error);

  std::mutex mutex;
  std::vector<std::pair<double, std::optional<double>>> progress;
  ToolCallOptions with_progress;
  with_progress.on_progress = [&](double done, std::optional<double> total, const std::string&) {
    std::lock_guard lock(mutex);
    progress.emplace_back(done, total);
  };
  auto finished =
      client.call_tool("trigger-long-running-operation", {{"duration", 1}, {"steps", 3}}, with_progress);
  ASSERT_TRUE(finished.ok()) << finished.error().message;
  std::vector<std::pair<double, std::optional<double>>> expected = {{1, 3}, {2, 3}, {3, 3}};
  EXPECT_EQ(progress, expected);

  std::stop_source stop;
  ToolCallOptions stoppable;
  stoppable.stop = stop.get_token();
  stoppable.on_progress = [&](double, std::optional<double>, const std::string&) { stop.request_stop(); };
  auto stopped =
      client.call_tool("trigger-long-running-operation", {{"duration", 600}, {"steps", 600}}, stoppable);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().message, "The tool call was stopped.");

  EXPECT_TRUE(client.ping().ok());
  EXPECT_TRUE(client.is_connected());
}

TEST(RealServers, EverythingServerOverStdio) {
  KAVRI_REQUIRE_SERVER(entry, everything_entry);
  StdioServer server({"node", entry->string(), "stdio"});
  Client client(server.transport(), testing::test_options());
  exercise_everything_server(client);
}

TEST(RealServers, EverythingServerOverStreamableHttp) {
  KAVRI_REQUIRE_SERVER(entry, everything_entry);
  auto port = test_support::find_free_port();
  testing::ListeningServer server("node", {entry->string(), "streamableHttp"},
                                  {{"PORT", std::to_string(port)}}, port);
  auto transport = http_transport(server.url("/mcp"));
  ASSERT_TRUE(transport.ok()) << transport.error().message;
  Client client(std::move(transport.value()), testing::test_options());
  exercise_everything_server(client);
}

TEST(RealServers, FilesystemServerListsAndReadsOnlyItsFolder) {
  KAVRI_REQUIRE_SERVER(entry, "server-filesystem/dist/index.js");
  test_support::TemporaryDirectory granted;
  std::ofstream(granted.path() / "notes.txt") << "remember the milk\n";
  std::filesystem::create_directory(granted.path() / "drafts");
  StdioServer server({"node", entry->string(), granted.path().string()});
  Client client(server.transport(), testing::test_options());
  ASSERT_TRUE(client.initialize().ok());
  auto tools = client.list_tools();
  ASSERT_TRUE(tools.ok()) << tools.error().message;
  EXPECT_TRUE(has_tool(tools.value(), "list_directory"));

  auto listing = call(client, "list_directory", {{"path", granted.path().string()}});
  ASSERT_TRUE(listing.ok()) << listing.error().message;
  EXPECT_NE(listing.value().text.find("[FILE] notes.txt"), std::string::npos) << listing.value().text;
  EXPECT_NE(listing.value().text.find("[DIR] drafts"), std::string::npos) << listing.value().text;

  auto read = call(client, "read_text_file", {{"path", (granted.path() / "notes.txt").string()}});
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read.value().text, "remember the milk\n");

  auto outside = call(client, "read_text_file", {{"path", "/etc/hostname"}});
  ASSERT_TRUE(outside.ok()) << outside.error().message;
  EXPECT_TRUE(outside.value().is_error);
  EXPECT_NE(outside.value().text.find("denied"), std::string::npos) << outside.value().text;
}

} // namespace
} // namespace kavri::mcp
