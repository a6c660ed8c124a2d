#include "features_contract.h"

using kavri::features_contract::FeaturesContract;

namespace {

class DiscoveryContract : public FeaturesContract {};

const nlohmann::json* find_model(const nlohmann::json& report, const std::string& name) {
  for (const auto& model : report["recommended_models"]) {
    if (model["name"] == name) {
      return &model;
    }
  }
  return nullptr;
}

} // namespace

TEST_F(DiscoveryContract, ReportsTheMachineOllamaAndTheCatalogue) {
  m_ollama.put_models({{{"name", "llama3.2:3b"}, {"capabilities", {"completion"}}},
                       {{"name", "nomic-embed-text:latest"}, {"capabilities", {"embedding"}}}});
  auto answer = client().get("/discovery");
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto report = answer.json();

  EXPECT_EQ(report["kavri"]["status"], "ready");
  EXPECT_FALSE(report["kavri"]["summary"].get<std::string>().empty());
  EXPECT_FALSE(report["system"]["os"].get<std::string>().empty());
  EXPECT_GT(report["system"]["memory"]["total_gb"].get<double>(), 0.0) << "read from /proc/meminfo";
  EXPECT_TRUE(report["system"]["gpus"].is_array());

  const auto* installed = find_model(report, "llama3.2:3b");
  ASSERT_NE(installed, nullptr);
  EXPECT_EQ((*installed)["installed"], true);
  EXPECT_EQ((*installed)["pull_command"], "ollama pull llama3.2:3b");
  EXPECT_EQ((*find_model(report, "nomic-embed-text"))["installed"], true);
  const auto* missing = find_model(report, "qwen2.5-coder:7b");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ((*missing)["installed"], false);
  EXPECT_EQ((*missing)["use_case"], "coding");
  for (const auto& model : report["recommended_models"]) {
    std::string fit = model["fit"];
    EXPECT_TRUE(fit == "good" || fit == "tight" || fit == "cpu-only" || fit == "too-large") << model.dump();
  }

  m_ollama.put_models({{{"name", "llama3.2:3b"}, {"capabilities", {"completion"}}}});
  EXPECT_EQ(client().get("/discovery").json()["kavri"]["status"], "memory-degraded");
}

class DiscoveryWithoutOllama : public ::testing::Test {
protected:
  kavri::test_support::BackendProcess m_backend;
};

TEST_F(DiscoveryWithoutOllama, SaysOllamaIsUnavailableAndStillRecommends) {
  auto answer = m_backend.client().get("/discovery");
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto report = answer.json();
  EXPECT_EQ(report["kavri"]["status"], "runtime-unavailable");
  EXPECT_FALSE(report["recommended_models"].empty());
  for (const auto& model : report["recommended_models"]) {
    EXPECT_EQ(model["installed"], false);
  }
}
