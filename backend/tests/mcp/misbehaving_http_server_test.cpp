// A broken or hostile server reached over streamable HTTP must end each call
// with a message a person can read, and never crash, hang or fill the
// backend's memory; each answer comes on its own request's response.
#include "mcp/tool_servers.h"
#include "support/free_port.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace kavri::mcp {
namespace {

struct BrokenCase {
  const char* mode;
  const char* message_start;
  bool connected_after;
};

struct MisbehavingOverHttp {
  explicit MisbehavingOverHttp(const std::string& mode, std::uint16_t port = test_support::find_free_port())
      : server("python3", {testing::misbehaving_http_server_script().string(), mode, std::to_string(port)},
               {}, port),
        client(std::make_unique<Client>(std::move(http_transport(server.url("/mcp")).value()),
                                        testing::test_options())) {}
  testing::ListeningServer server;
  std::unique_ptr<Client> client;
};

TEST(MisbehavingServer, EachBrokenHttpAnswerEndsTheCallWithAMessage) {
  KAVRI_REQUIRE_PROGRAM("python3");
  const BrokenCase cases[] = {
      {"huge_event", "The tool server's answer was larger than 8 MiB.", true},
      {"huge_json", "The tool server's answer was larger than 8 MiB.", true},
      {"malformed_json", "The tool server sent something that is not JSON-RPC: \"{oops\"", false},
      {"server_error", "The tool server refused the request (HTTP 500).", true},
      {"wants_sign_in", "The tool server asks for a sign-in (HTTP 401), which Kavri Vude does not do", true},
      {"exits_mid_call", "The tool server stopped while answering.", true},
  };
  for (const auto& broken : cases) {
    SCOPED_TRACE(broken.mode);
    MisbehavingOverHttp server(broken.mode);
    ASSERT_TRUE(server.client->initialize().ok());
    ToolCallOptions options;
    auto outcome = server.client->call_tool("anything", nlohmann::json::object(), options);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message.rfind(broken.message_start, 0), 0u) << outcome.error().message;
    EXPECT_EQ(server.client->is_connected(), broken.connected_after);
  }
}

TEST(MisbehavingServer, ASilentHttpServerTimesOutAndTheClientStillClosesAtOnce) {
  KAVRI_REQUIRE_PROGRAM("python3");
  MisbehavingOverHttp server("never_answers");
  ASSERT_TRUE(server.client->initialize().ok());
  ToolCallOptions options;
  options.timeout = std::chrono::seconds(2);
  auto outcome = server.client->call_tool("anything", nlohmann::json::object(), options);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, "The tool server did not answer within 2 s.");
  ASSERT_TRUE(server.client->ping().ok());
  // The given-up exchange was cut off: closing waits for nothing.
  server.client.reset();
}

TEST(MisbehavingServer, AChangedToolListIsAnnouncedOverHttpToo) {
  KAVRI_REQUIRE_PROGRAM("python3");
  MisbehavingOverHttp server("announces_changes");
  std::mutex mutex;
  std::condition_variable changed;
  bool announced = false;
  server.client->on_tools_changed([&] {
    std::lock_guard lock(mutex);
    announced = true;
    changed.notify_all();
  });
  ASSERT_TRUE(server.client->initialize().ok());
  ASSERT_TRUE(server.client->list_tools().ok());
  std::unique_lock lock(mutex);
  EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return announced; }));
}

} // namespace
} // namespace kavri::mcp
