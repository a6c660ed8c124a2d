// The MCP stdio transport over a real child's pipes: the mcp folder's own
// tests need Python and Node servers, this one only the stand-in.
#include "common/child_process.h"
#include "mcp/transport.h"
#include "mcp/wording.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kavri;

namespace {

const std::string stand_in = KAVRI_PROCESS_STAND_IN;

common::ChildProcess start(const std::vector<std::string>& argv) {
  auto started = common::start_process(argv, common::StandardInput::Pipe);
  if (auto* message = std::get_if<std::string>(&started))
    throw std::runtime_error(*message);
  return std::move(std::get<common::ChildProcess>(started));
}

} // namespace

TEST(StdioTransport, CarriesMessagesBothWaysAndEndsWhenClosedFromAnotherThread) {
  auto child = start({stand_in, "echo"});
  auto transport = mcp::stdio_transport(child.stdin_pipe(), child.stdout_pipe(), child.stderr_pipe());
  child.close_stdin();
  child.close_output_pipes();

  const std::string message = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"text":"ünïcode"}})";
  auto sent = transport->send(message, std::chrono::seconds(60));
  ASSERT_TRUE(sent.ok()) << sent.error().message;
  auto echoed = transport->receive();
  ASSERT_EQ(echoed.kind, mcp::Incoming::Kind::message) << echoed.reason;
  EXPECT_EQ(echoed.text, message);

  std::thread closer([&] { transport->close(); });
  auto ended = transport->receive();
  closer.join();
  EXPECT_EQ(ended.kind, mcp::Incoming::Kind::closed);
  EXPECT_EQ(ended.reason, mcp::wording::connection_closed);
  EXPECT_FALSE(transport->send(message, std::chrono::seconds(1)).ok());
}

TEST(StdioTransport, SeesTheServerStopAndKeepsItsLastWords) {
  auto child = start({stand_in, "exit", "1"});
  auto transport = mcp::stdio_transport(child.stdin_pipe(), child.stdout_pipe(), child.stderr_pipe());
  child.close_stdin();
  child.close_output_pipes();
  // The stand-in's "out" is no message; whatever the framer makes of it, the end follows.
  auto ended = transport->receive();
  while (ended.kind != mcp::Incoming::Kind::closed)
    ended = transport->receive();
  EXPECT_EQ(ended.reason, mcp::wording::server_stopped);
  EXPECT_TRUE(test_support::wait_until([&] { return transport->recent_server_errors() == "err"; }))
      << transport->recent_server_errors();
}
