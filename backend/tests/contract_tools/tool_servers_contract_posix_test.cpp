#include "support/backend_process.h"
#include "support/fake_ollama.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kavri {
namespace {

namespace fs = std::filesystem;

// The tool-server routes as the settings page drives them, against the real
// backend; the server is the tests' small probe.
class ToolServersInBubblewrapContract : public ::testing::Test {
protected:
  void SetUp() override {
    fs::copy_file(fs::path(KAVRI_TOOL_TEST_SERVERS_DIR) / "probe_server.py",
                  installed.path() / "probe_server.py");
    // A backend run by root hands sandboxes to "nobody", who must be able to read the server.
    fs::permissions(installed.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(granted.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    std::ofstream(granted.path() / "notes.txt") << "granted words";
    fs::permissions(granted.path() / "notes.txt", fs::perms::others_read, fs::perm_options::add);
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
  test_support::FakeOllama ollama;
  test_support::BackendProcess backend{test_support::BackendOptions{ollama.host(), {}}};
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
  ASSERT_EQ(started.json()["tools"].size(), 6u);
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
  EXPECT_EQ(changed.json()["tools"].size(), 6u);

  EXPECT_EQ(client.post("/tools/servers/" + id + "/stop").json()["state"], "stopped");
  EXPECT_EQ(client.remove("/tools/servers/" + id).status, 204);
  EXPECT_EQ(client.get("/tools").json()["servers"].size(), 1u);
  for (auto answer : {client.remove("/tools/servers/" + id), client.post("/tools/servers/" + id + "/start"),
                      put("/tools/servers/" + id, probe_settings())}) {
    EXPECT_EQ(answer.status, 404) << answer.body;
  }
}

TEST_F(ToolServersInBubblewrapContract, RefusesSettingsWithAReasonAndStoresNothing) {
  auto remote =
      client.post("/tools/servers", {{"name", "web"}, {"transport", "http"}, {"url", "http://10.0.0.2/mcp"}});
  EXPECT_EQ(remote.status, 422);
  EXPECT_NE(remote.detail().find("this machine"), std::string::npos) << remote.body;
  auto unknown = client.post("/tools/servers", {{"name", "x"}, {"command", "surely-not-installed-here"}});
  EXPECT_EQ(unknown.status, 422);
  EXPECT_EQ(client.get("/tools").json()["servers"].size(), 1u);
}

TEST_F(ToolServersInBubblewrapContract, AServerThatCannotStartSaysWhy) {
  auto added = client.post("/tools/servers",
                           {{"name", "broken"},
                            {"command", "python3"},
                            {"arguments", {"-c", "import sys; print('no config', file=sys.stderr)"}}});
  ASSERT_EQ(added.status, 201) << added.body;
  auto started = client.post("/tools/servers/" + added.json()["id"].get<std::string>() + "/start");
  EXPECT_EQ(started.json()["state"], "failed");
  EXPECT_NE(started.json()["state_detail"].get<std::string>().find("no config"), std::string::npos)
      << started.json()["state_detail"];
}

TEST_F(ToolServersInBubblewrapContract, AModelReadsAGrantedFileThroughTheServerOnceThePersonAllows) {
  ASSERT_LT(client.post("/users", {{"user_id", "ada"}, {"password", nullptr}}).status, 300);
  ASSERT_EQ(client.post("/tools/servers", probe_settings()).status, 201);
  const auto notes = (granted.path() / "notes.txt").string();
  auto started = client.post("/vude", {{"prompt", "call:read_text {\"path\": \"" + notes + "\"}"},
                                       {"user_id", "ada"},
                                       {"thread_id", "notes"},
                                       {"vude_model", "qwen3:8b"},
                                       {"reasoning_mode", "off"},
                                       {"temperature", nullptr},
                                       {"thread_title", "Notes"},
                                       {"cross_vude_memory", false},
                                       {"auto_compact_long_chats", false},
                                       {"use_tools", true},
                                       {"attachments", nlohmann::json::array()}});
  ASSERT_EQ(started.status, 200) << started.body;
  const std::string stream = "/vude/stream/" + started.json()["run_id"].get<std::string>();
  auto last_is = [](const char* type) {
    return [type](const std::vector<nlohmann::json>& events) {
      return !events.empty() && (events.back()["type"] == type || events.back()["type"] == "run_completed" ||
                                 events.back()["type"] == "run_failed");
    };
  };

  auto waiting = client.read_events(stream, last_is("tool_call_requested"));
  ASSERT_EQ(waiting.events.back()["type"], "tool_call_requested") << waiting.raw_text;
  const auto& request = waiting.events.back()["payload"];
  EXPECT_EQ(request["server_name"], "probe");
  EXPECT_EQ(request["tool_name"], "read_text");
  EXPECT_EQ(request["arguments"]["path"], notes);

  auto decided = client.post("/runs/" + started.json()["run_id"].get<std::string>() + "/tool-calls/" +
                                 request["call_id"].get<std::string>() + "/decision",
                             {{"decision", "allow_once"}});
  ASSERT_EQ(decided.status, 200) << decided.body;

  auto finished = client.read_events(stream, last_is("run_completed"));
  ASSERT_EQ(finished.events.back()["type"], "run_completed") << finished.raw_text;
  std::string answer;
  nlohmann::json result;
  for (const auto& event : finished.events) {
    if (event["type"] == "token") {
      answer += event["payload"].value("text", "");
    }
    if (event["type"] == "tool_call_finished") {
      result = event["payload"];
    }
  }
  EXPECT_EQ(result["status"], "completed") << result;
  EXPECT_EQ(result["result"], "granted words");
  EXPECT_NE(answer.find("Tool read_text answered: granted words"), std::string::npos) << answer;
}

} // namespace
} // namespace kavri
