// A broken or hostile server must end each call with a message a person can
// read, and never crash, hang or fill the backend's memory. These servers speak
// over their standard streams: commands the Windows backend never starts, as
// it has no sandbox to contain them.
#include "mcp/tool_servers.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kavri::mcp {
namespace {

using testing::misbehaving_server_script;
using testing::StdioServer;

struct Misbehaving {
  explicit Misbehaving(const std::string& mode, ClientOptions options = testing::test_options())
      : server({"python3", misbehaving_server_script().string(), mode}),
        client(server.transport(), std::move(options)) {}
  McpResult<ToolCallResult> call(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    ToolCallOptions options;
    options.timeout = timeout;
    return client.call_tool("anything", nlohmann::json::object(), options);
  }
  StdioServer server;
  Client client;
};

struct BrokenCase {
  const char* mode;
  const char* message_start;
  bool connected_after;
};

TEST(MisbehavingServer, EachBrokenAnswerEndsTheCallWithAMessage) {
  const BrokenCase cases[] = {
      {"malformed_json", "The tool server sent something that is not JSON-RPC: \"{\"jsonrpc\"", false},
      {"not_json_rpc", "The tool server sent something that is not JSON-RPC: \"{\"hello\":\"world\"}\"",
       false},
      {"huge_result", "The tool server's answer was larger than 8 MiB.", true},
      {"exits_mid_call", "The tool server stopped while answering.", false},
  };
  for (const auto& broken : cases) {
    SCOPED_TRACE(broken.mode);
    Misbehaving server(broken.mode);
    ASSERT_TRUE(server.client.initialize().ok());
    auto outcome = server.call();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message.rfind(broken.message_start, 0), 0u) << outcome.error().message;
    EXPECT_EQ(server.client.is_connected(), broken.connected_after);
    if (broken.connected_after) {
      EXPECT_TRUE(server.client.ping().ok());
    } else {
      auto later = server.client.ping();
      ASSERT_FALSE(later.ok());
      EXPECT_FALSE(later.error().message.empty());
    }
  }
}

TEST(MisbehavingServer, ASilentServerTimesOutAndIsToldTheCallIsCancelled) {
  Misbehaving server("waits_for_cancel");
  ASSERT_TRUE(server.client.initialize().ok());
  ToolCallOptions options;
  options.timeout = std::chrono::seconds(3);
  auto outcome = server.client.call_tool("slow", {}, options);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, "The tool server did not answer within 3 s.");
  EXPECT_TRUE(test_support::wait_until([&] {
    return server.client.recent_server_errors().find("cancelled 2: Timed out.") != std::string::npos;
  })) << server.client.recent_server_errors();
  EXPECT_TRUE(server.client.ping().ok());
}

TEST(MisbehavingServer, StopEndsTheCallAtOnceAndCancelsIt) {
  Misbehaving server("waits_for_cancel");
  ASSERT_TRUE(server.client.initialize().ok());
  std::stop_source stop;
  ToolCallOptions options;
  options.stop = stop.get_token();
  // Stop once the server shows it is working on the call.
  options.on_progress = [&](double, std::optional<double>, const std::string&) { stop.request_stop(); };
  auto outcome = server.client.call_tool("slow", {}, options);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, "The tool call was stopped.");
  EXPECT_TRUE(test_support::wait_until([&] {
    return server.client.recent_server_errors().find("cancelled 2: The person stopped the call.") !=
           std::string::npos;
  })) << server.client.recent_server_errors();
  EXPECT_TRUE(server.client.ping().ok());
}

TEST(MisbehavingServer, AServerThatNeverEndsItsLineCostsNoMoreThanTheLimit) {
  ClientOptions options = testing::test_options();
  options.max_message_bytes = 1024 * 1024;
  Misbehaving server("endless_line", options);
  ASSERT_TRUE(server.client.initialize().ok());
  auto outcome = server.call(std::chrono::seconds(3));
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, "The tool server did not answer within 3 s.");
}

TEST(MisbehavingServer, FloodsOfErrorsAndNotificationsDoNotBlockTheAnswer) {
  for (const char* mode : {"floods_stderr", "floods_notifications"}) {
    SCOPED_TRACE(mode);
    Misbehaving server(mode);
    ASSERT_TRUE(server.client.initialize().ok());
    auto outcome = server.call();
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    EXPECT_EQ(outcome.value().text, "called anything");
  }
  Misbehaving chatty("floods_stderr");
  ASSERT_TRUE(chatty.client.initialize().ok());
  ASSERT_TRUE(chatty.call().ok());
  EXPECT_TRUE(test_support::wait_until(
      [&] { return chatty.client.recent_server_errors().find("the last complaint") != std::string::npos; }));
  EXPECT_LE(chatty.client.recent_server_errors().size(), 8u * 1024);
}

TEST(MisbehavingServer, TheServersOwnRequestsGetPingAnsweredAndTheRestRefused) {
  Misbehaving server("asks_the_client");
  ASSERT_TRUE(server.client.initialize().ok());
  auto outcome = server.call();
  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  auto replies = nlohmann::json::parse(outcome.value().text);
  EXPECT_EQ(replies[0]["id"], "ask-1");
  EXPECT_EQ(replies[0]["error"]["code"], -32601);
  EXPECT_EQ(replies[1]["id"], "ask-2");
  EXPECT_EQ(replies[1]["result"], nlohmann::json::object());
}

TEST(MisbehavingServer, ToolListsArePagedAndARepeatedCursorEndsThePaging) {
  Misbehaving paged("well_behaved");
  ASSERT_TRUE(paged.client.initialize().ok());
  auto tools = paged.client.list_tools();
  ASSERT_TRUE(tools.ok()) << tools.error().message;
  std::vector<std::string> names;
  for (const auto& tool : tools.value())
    names.push_back(tool.name);
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third", "fourth"}));

  Misbehaving looping("repeats_cursor");
  ASSERT_TRUE(looping.client.initialize().ok());
  auto repeated = looping.client.list_tools();
  ASSERT_TRUE(repeated.ok());
  EXPECT_EQ(repeated.value().size(), 2u);
}

TEST(MisbehavingServer, AnUnknownProtocolVersionIsRefused) {
  Misbehaving server("unknown_version");
  auto outcome = server.client.initialize();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message,
            "The tool server speaks MCP version \"1999-01-01\", which Kavri Vude does not support.");
}

TEST(MisbehavingServer, AChangedToolListIsAnnounced) {
  Misbehaving server("announces_changes");
  std::mutex mutex;
  std::condition_variable changed;
  bool announced = false;
  server.client.on_tools_changed([&] {
    std::lock_guard lock(mutex);
    announced = true;
    changed.notify_all();
  });
  ASSERT_TRUE(server.client.initialize().ok());
  std::unique_lock lock(mutex);
  EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return announced; }));
}

TEST(MisbehavingServer, AServerThatIsGoneFailsAtOnce) {
  Misbehaving server("exits_mid_call");
  ASSERT_TRUE(server.client.initialize().ok());
  ASSERT_FALSE(server.call().ok());
  auto outcome = server.call();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, "The tool server stopped.");
}

} // namespace
} // namespace kavri::mcp
