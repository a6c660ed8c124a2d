#include "support/backend_process.h"
#include "support/fake_ollama.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kavri {
namespace {

// Windows has no sandbox that contains a program as bubblewrap does, so a
// tool server's command is never started there; the settings still keep it.
TEST(ToolServersOnWindowsContract, ACommandIsKeptButNeverStartedUncontained) {
  test_support::FakeOllama ollama;
  test_support::BackendProcess backend{test_support::BackendOptions{ollama.host(), {}}};
  test_support::BackendClient client = backend.client();

  // A program that is surely there, by its full path: the command interpreter.
  const char* interpreter = std::getenv("ComSpec");
  ASSERT_NE(interpreter, nullptr) << "no ComSpec in the environment";
  auto added = client.post("/tools/servers",
                           {{"name", "shell"}, {"command", interpreter}, {"arguments", {"/c", "exit"}}});
  ASSERT_EQ(added.status, 201) << added.body;
  auto started = client.post("/tools/servers/" + added.json()["id"].get<std::string>() + "/start");
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_EQ(started.json()["state"], "failed");
  const std::string detail = started.json()["state_detail"];
  EXPECT_NE(detail.find("no sandbox to contain a tool server's command"), std::string::npos) << detail;

  auto remote =
      client.post("/tools/servers", {{"name", "web"}, {"transport", "http"}, {"url", "http://10.0.0.2/mcp"}});
  EXPECT_EQ(remote.status, 422);
  EXPECT_NE(remote.detail().find("this machine"), std::string::npos) << remote.body;
  EXPECT_EQ(client.get("/tools").json()["servers"].size(), 2u) << "the built-in tools and the kept command";
}

} // namespace
} // namespace kavri
