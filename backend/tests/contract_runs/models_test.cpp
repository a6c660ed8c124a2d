#include "runs_fixture.h"

namespace kavri::contract_runs {
namespace {

TEST_F(RunsContractTest, ModelCatalogueListsChatModelsWithWhatTheySupport) {
  const Json catalogue = get_json("/models");

  EXPECT_EQ(catalogue.at("ollama_online"), true);
  EXPECT_EQ(catalogue.at("has_local_models"), true);
  // The embedding-only model is not offered for chats.
  EXPECT_EQ(catalogue.at("models"), Json({"gpt-oss:20b", "qwen3:8b", "gemma3:4b", "tiny-context:1b"}));
  const Json expected_details = Json::array({
      {{"name", "gpt-oss:20b"},
       {"supports_images", false},
       {"supports_reasoning", true},
       {"supports_tools", true},
       {"reasoning_mode_strategy", "levels"}},
      {{"name", "qwen3:8b"},
       {"supports_images", false},
       {"supports_reasoning", true},
       {"supports_tools", true},
       {"reasoning_mode_strategy", "boolean"}},
      {{"name", "gemma3:4b"},
       {"supports_images", true},
       {"supports_reasoning", false},
       {"supports_tools", false},
       {"reasoning_mode_strategy", "none"}},
      {{"name", "tiny-context:1b"},
       {"supports_images", false},
       {"supports_reasoning", false},
       {"supports_tools", false},
       {"reasoning_mode_strategy", "none"}},
  });
  EXPECT_EQ(catalogue.at("model_details"), expected_details);
  EXPECT_TRUE(catalogue.contains("default_temperature"));
}

TEST_F(RunsContractTest, ModelCatalogueFollowsOllamaLive) {
  m_fake.put("/_fake/models", {{"models", {{{"name", "llama3.2:3b"}}}}});
  EXPECT_EQ(get_json("/models").at("models"), Json({"llama3.2:3b"}));

  m_fake.put("/_fake/models", {{"models", Json::array()}});
  const Json empty = get_json("/models");
  EXPECT_EQ(empty.at("ollama_online"), true);
  EXPECT_EQ(empty.at("has_local_models"), false);
}

TEST(RunsWithoutOllama, ModelCatalogueSaysOllamaIsOffline) {
  // No OLLAMA_HOST given: the support library points the backend at a closed port.
  test_support::BackendProcess backend;
  const auto answer = backend.client().get("/models");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.json().at("ollama_online"), false);
  EXPECT_EQ(answer.json().at("has_local_models"), false);
  EXPECT_EQ(answer.json().at("models"), Json::array());
}

} // namespace
} // namespace kavri::contract_runs
