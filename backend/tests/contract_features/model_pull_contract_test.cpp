#include "features_contract.h"

#include <algorithm>

using kavri::features_contract::FeaturesContract;
using kavri::test_support::encode_path_segment;

namespace {

class ModelPullContract : public FeaturesContract {
protected:
  std::string start_pull(const std::string& model) {
    auto answer = client().post("/models/pull", {{"model", model}});
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json().value("pull_id", "");
  }

  static bool ended(const std::vector<nlohmann::json>& events) {
    return !events.empty() &&
           (events.back()["type"] == "pull_completed" || events.back()["type"] == "pull_failed");
  }

  std::vector<nlohmann::json> follow(const std::string& pull_id) {
    auto stream = client().read_events("/models/pull/" + encode_path_segment(pull_id) + "/stream", ended);
    EXPECT_EQ(stream.status, 200);
    EXPECT_TRUE(ended(stream.events)) << stream.raw_text;
    return stream.events;
  }

  std::vector<std::string> chat_model_names() {
    auto models = client().get("/models");
    EXPECT_EQ(models.status, 200) << models.body;
    return models.json()["models"].get<std::vector<std::string>>();
  }

  static bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
};

TEST_F(ModelPullContract, StreamsOllamasProgressThenCompletesAndTheModelIsListed) {
  ASSERT_FALSE(contains(chat_model_names(), "llama3.2:3b"));
  const std::string pull_id = start_pull("llama3.2:3b");
  auto events = follow(pull_id);

  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(),
            (nlohmann::json{{"type", "pull_progress"}, {"payload", {{"status", "pulling manifest"}}}}));
  auto with_bytes = std::find_if(events.begin(), events.end(),
                                 [](const auto& event) { return event["payload"].contains("total"); });
  ASSERT_NE(with_bytes, events.end());
  EXPECT_EQ((*with_bytes)["payload"]["total"], 4000000);
  EXPECT_TRUE((*with_bytes)["payload"]["completed"].is_number());
  EXPECT_EQ(events[events.size() - 2]["payload"]["status"], "success");
  EXPECT_EQ(events.back(),
            (nlohmann::json{{"type", "pull_completed"}, {"payload", {{"model", "llama3.2:3b"}}}}));

  EXPECT_TRUE(contains(chat_model_names(), "llama3.2:3b"));
  auto requests = m_ollama.requests();
  auto pull_request = std::find_if(requests.begin(), requests.end(),
                                   [](const auto& request) { return request["path"] == "/api/pull"; });
  ASSERT_NE(pull_request, requests.end());
  EXPECT_EQ((*pull_request)["body"], (nlohmann::json{{"model", "llama3.2:3b"}, {"stream", true}}));

  // A reader that comes later gets the whole story again.
  EXPECT_EQ(follow(pull_id), events);
}

TEST_F(ModelPullContract, PullingAnInstalledModelAgainRefreshesWhatTheBackendRemembersOfIt) {
  auto before = client().get("/models").json();
  auto qwen = std::find_if(before["model_details"].begin(), before["model_details"].end(),
                           [](const auto& model) { return model["name"] == "qwen3:8b"; });
  ASSERT_NE(qwen, before["model_details"].end());
  EXPECT_EQ((*qwen)["supports_images"], false);

  // The newer version of the model also reads images.
  m_ollama.put_models(nlohmann::json::array(
      {{{"name", "qwen3:8b"}, {"family", "qwen3"}, {"capabilities", {"completion", "thinking", "vision"}}}}));
  EXPECT_EQ(follow(start_pull("qwen3:8b")).back()["type"], "pull_completed");

  auto after = client().get("/models").json();
  ASSERT_EQ(after["model_details"].size(), 1u);
  EXPECT_EQ(after["model_details"][0]["supports_images"], true);
}

TEST_F(ModelPullContract, OllamasFailureTextEndsThePull) {
  struct Case {
    const char* what;
    nlohmann::json script;
  };
  const std::vector<Case> cases{
      {"an error line in the middle of the stream",
       {{"fail_after", 3}, {"error", "max retries exceeded: unexpected EOF"}}},
      {"an HTTP error before any progress",
       {{"status", 500}, {"error", "pull model manifest: file does not exist"}}},
  };
  for (const auto& failure : cases) {
    SCOPED_TRACE(failure.what);
    m_ollama.put("/_fake/pull", failure.script);
    auto events = follow(start_pull("no-such-model:1b"));
    EXPECT_EQ(events.back(),
              (nlohmann::json{{"type", "pull_failed"}, {"payload", {{"error", failure.script["error"]}}}}));
    EXPECT_FALSE(contains(chat_model_names(), "no-such-model:1b"));
  }
}

TEST_F(ModelPullContract, CancelClosesThePullAndEndsItsStream) {
#ifdef _WIN32
  // Closing the pull leans on cancelling a request to Ollama, which shuts its socket down;
  // under Wine that leaves a WSAPoll already waiting on it asleep until its own
  // timeout (see OllamaClientTest.CancelAbortsAWaitingStreamAndKeepsThePartialAnswer).
  GTEST_SKIP() << "Wine does not wake a waiting WSAPoll when its socket is shut down";
#endif

  m_ollama.put("/_fake/pull", {{"hold_after", 2}});
  const std::string pull_id = start_pull("llama3.2:3b");
  const std::string stream_path = "/models/pull/" + encode_path_segment(pull_id) + "/stream";
  auto started = client().read_events(stream_path, [](const auto& events) { return events.size() >= 2; });
  ASSERT_EQ(started.events.size(), 2u) << started.raw_text;

  auto cancelled = client().post("/models/pull/" + encode_path_segment(pull_id) + "/cancel");
  EXPECT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_EQ(cancelled.json(), (nlohmann::json{{"cancelled", true}}));

  // The fake still holds its side: only closing the request ends the pull.
  auto events = client().read_events(stream_path, ended, std::chrono::seconds(10)).events;
  ASSERT_TRUE(ended(events));
  EXPECT_EQ(events.back(),
            (nlohmann::json{{"type", "pull_failed"}, {"payload", {{"error", "The pull was cancelled."}}}}));
  m_ollama.release_holds();
  EXPECT_FALSE(contains(chat_model_names(), "llama3.2:3b"));
}

TEST_F(ModelPullContract, RefusesBadModelNamesAndUnknownPulls) {
  const std::vector<std::pair<const char*, nlohmann::json>> bodies{
      {"missing", nlohmann::json::object()},
      {"not text", {{"model", 3}}},
      {"empty", {{"model", ""}}},
      {"blank", {{"model", "  \t "}}},
      {"overlong", {{"model", std::string(257, 'm')}}},
      {"control character", {{"model", "qwen\n3"}}},
  };
  for (const auto& [what, body] : bodies) {
    SCOPED_TRACE(what);
    auto answer = client().post("/models/pull", body);
    EXPECT_EQ(answer.status, 422) << answer.body;
    EXPECT_NE(answer.detail().find("model"), std::string::npos) << answer.detail();
  }
  EXPECT_EQ(client().get("/models/pull/pull-unknown/stream").status, 404);
  EXPECT_EQ(client().post("/models/pull/pull-unknown/cancel").status, 404);
  for (const auto& request : m_ollama.requests()) {
    EXPECT_NE(request["path"], "/api/pull");
  }
}

} // namespace
