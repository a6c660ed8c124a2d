#include "support/backend_process.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kavri {
namespace {

namespace fs = std::filesystem;

// The tool-server routes as the settings page drives them, against the real
// backend; the server is a small probe that lists five tools.
class ToolServersInBubblewrapContract : public ::testing::Test {
protected:
  void SetUp() override {
    fs::copy_file(fs::path(KAVRI_TOOL_TEST_SERVERS_DIR) / "probe_server.py", installed.path() / "probe_server.py");
    // A backend run by root hands sandboxes to "nobody", who must be able to read the server.
    fs::permissions(installed.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(granted.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  }

  nlohmann::json probe_settings(const std::string& name = "probe") const {
    return {{"name", name},
            {"transport", "stdio"},
            {"command", "python3"},
            {"arguments", {(installed.path() / "probe_server.py").string()}},
            {"environment", {{{"name", "PROBE"}, {"value", "1"}}}},
            {"folders", {{{"path", granted.path().string()}, {"access", "read_only"}}}}};
  }

  test_support::HttpAnswer put(const std::string& path, const nlohmann::json& body) const {
    return client.send("PUT", path, body.dump(), {{"Content-Type", "application/json"}});
  }

  test_support::TemporaryDirectory installed, granted;
  test_support::BackendProcess backend;
  test_support::BackendClient client = backend.client();
};

TEST_F(ToolServersInBubblewrapContract, AddStartSwitchChangeAndRemoveAServer) {
  auto listed = client.get("/tools");
  ASSERT_EQ(listed.status, 200) << listed.body;
  ASSERT_FALSE(listed.json()["servers"].empty());
  EXPECT_EQ(listed.json()["servers"][0]["id"], "built_in");
  EXPECT_EQ(listed.json()["servers"][0]["built_in"], true);

  auto added = client.post("/tools/servers", probe_settings());
  ASSERT_EQ(added.status, 201) << added.body;
  const std::string id = added.json()["id"];
  EXPECT_EQ(added.json()["state"], "stopped");
  EXPECT_EQ(added.json()["folders"][0]["access"], "read_only");
  EXPECT_EQ(added.json()["environment"][0]["name"], "PROBE");
  EXPECT_TRUE(added.json()["tools"].empty()) << "known only once it has run";

  auto started = client.post("/tools/servers/" + id + "/start");
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_EQ(started.json()["state"], "running") << started.json()["state_detail"];
  ASSERT_EQ(started.json()["tools"].size(), 5u);
  EXPECT_EQ(started.json()["tools"][0]["name"], "read_text");
  EXPECT_EQ(started.json()["tools"][0]["enabled"], true);

  auto switched = put("/tools/servers/" + id + "/tools/read_text", {{"enabled", false}});
  ASSERT_EQ(switched.status, 200) << switched.body;
  EXPECT_EQ(switched.json()["enabled"], false);
  EXPECT_EQ(client.get("/tools").json()["servers"][1]["tools"][0]["enabled"], false);
  EXPECT_EQ(put("/tools/servers/" + id + "/tools/no_such_tool", {{"enabled", false}}).status, 404);
  EXPECT_EQ(put("/tools/servers/" + id + "/tools/read_text", {{"enabled", "no"}}).status, 422);

  auto changed = put("/tools/servers/" + id, probe_settings("renamed"));
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(changed.json()["name"], "renamed");
  EXPECT_EQ(changed.json()["state"], "stopped") << "a changed server must not keep its old rights";
  EXPECT_EQ(changed.json()["tools"].size(), 5u);

  EXPECT_EQ(client.post("/tools/servers/" + id + "/stop").json()["state"], "stopped");
  EXPECT_EQ(client.remove("/tools/servers/" + id).status, 204);
  EXPECT_EQ(client.get("/tools").json()["servers"].size(), 1u);
  for (auto answer : {client.remove("/tools/servers/" + id), client.post("/tools/servers/" + id + "/start"),
                      put("/tools/servers/" + id, probe_settings())}) {
    EXPECT_EQ(answer.status, 404) << answer.body;
  }
}

TEST_F(ToolServersInBubblewrapContract, RefusesSettingsWithAReasonAndStoresNothing) {
  auto remote = client.post("/tools/servers", {{"name", "web"}, {"transport", "http"}, {"url", "http://10.0.0.2/mcp"}});
  EXPECT_EQ(remote.status, 422);
  EXPECT_NE(remote.detail().find("this machine"), std::string::npos) << remote.body;
  auto unknown = client.post("/tools/servers", {{"name", "x"}, {"command", "surely-not-installed-here"}});
  EXPECT_EQ(unknown.status, 422);
  EXPECT_EQ(client.get("/tools").json()["servers"].size(), 1u);
}

TEST_F(ToolServersInBubblewrapContract, AServerThatCannotStartSaysWhy) {
  auto added = client.post("/tools/servers", {{"name", "broken"},
                                              {"command", "python3"},
                                              {"arguments", {"-c", "import sys; print('no config', file=sys.stderr)"}}});
  ASSERT_EQ(added.status, 201) << added.body;
  auto started = client.post("/tools/servers/" + added.json()["id"].get<std::string>() + "/start");
  EXPECT_EQ(started.json()["state"], "failed");
  EXPECT_NE(started.json()["state_detail"].get<std::string>().find("no config"), std::string::npos)
      << started.json()["state_detail"];
}

} // namespace
} // namespace kavri
