#include "features_contract.h"

using kavri::features_contract::FeaturesContract;

namespace {

class MemoriesContract : public FeaturesContract {
protected:
  nlohmann::json list(const std::string& user_id) {
    auto answer = client().get("/memories?user_id=" + user_id + "&limit=50");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }

  // The system prompt of the last chat request Ollama received.
  std::string last_system_prompt() {
    auto requests = m_ollama.requests();
    for (auto request = requests.rbegin(); request != requests.rend(); ++request) {
      if ((*request)["path"] == "/api/chat") {
        const auto& messages = (*request)["body"]["messages"];
        return messages.empty() || messages[0]["role"] != "system"
                   ? ""
                   : messages[0]["content"].get<std::string>();
      }
    }
    ADD_FAILURE() << "Ollama got no chat request";
    return "";
  }
};

} // namespace

TEST_F(MemoriesContract, AddsListsAndForgetsManualMemoriesPerProfile) {
  create_profile("ada");
  create_profile("bob");
  auto added = client().post("/memories", {{"user_id", "ada"}, {"text", "  Prefers tea over coffee  "}});
  ASSERT_EQ(added.status, 201) << added.body;
  client().post("/memories", {{"user_id", "ada"}, {"text", "Lives in Lisbon"}});
  client().post("/memories", {{"user_id", "bob"}, {"text", "Plays the cello"}});

  auto memories = list("ada");
  ASSERT_EQ(memories.size(), 2u);
  EXPECT_EQ(memories[0]["memory"], "Lives in Lisbon") << "newest first";
  EXPECT_EQ(memories[1]["memory"], "Prefers tea over coffee") << "stored trimmed";
  EXPECT_EQ(memories[1]["metadata"], (nlohmann::json{{"source", "manual"}, {"kind", "memory_note"}}));
  EXPECT_FALSE(memories[1]["created_at"].get<std::string>().empty());
  EXPECT_EQ(client().get("/memories?user_id=ada&limit=1").json().size(), 1u);

  std::string memory_id = memories[1]["memory_id"];
  EXPECT_EQ(client().remove("/memories/" + memory_id + "?user_id=bob").status, 404)
      << "another profile's memory";
  EXPECT_EQ(client().remove("/memories/" + memory_id + "?user_id=ada").status, 200);
  EXPECT_EQ(client().remove("/memories/" + memory_id + "?user_id=ada").status, 404);
  EXPECT_EQ(list("ada").size(), 1u);
  EXPECT_EQ(list("bob").size(), 1u);
}

TEST_F(MemoriesContract, RefusesBlankTextBadFieldsAndLockedProfiles) {
  create_profile("ada");
  create_profile("locked", "secret word");
  ASSERT_EQ(client().post("/users/locked/lock").status, 200);

  struct Case {
    nlohmann::json body;
    int status;
  };
  const Case cases[] = {
      {{{"user_id", "ada"}, {"text", ""}}, 422},
      {{{"user_id", "ada"}, {"text", " \t\n "}}, 422},
      {{{"user_id", "ada"}}, 422},
      {{{"user_id", "ada"}, {"text", 42}}, 422},
      {{{"text", "no profile"}}, 422},
      {{{"user_id", "nobody"}, {"text", "x"}}, 404},
      {{{"user_id", "locked"}, {"text", "x"}}, 423},
  };
  for (const Case& test : cases) {
    auto answer = client().post("/memories", test.body);
    EXPECT_EQ(answer.status, test.status) << test.body.dump() << ": " << answer.body;
    EXPECT_FALSE(answer.detail().empty()) << test.body.dump();
  }
  EXPECT_EQ(client().get("/memories?user_id=locked&limit=50").status, 423);
  EXPECT_EQ(client().remove("/memories/mem-x?user_id=locked").status, 423);
  EXPECT_EQ(client().get("/memories?limit=50").status, 422);
  EXPECT_EQ(client().get("/memories?user_id=ada&limit=-3").status, 422);
  EXPECT_TRUE(list("ada").empty());
}

TEST_F(MemoriesContract, RunsGiveTheModelOnlyThisProfilesMemoriesWhenAllowed) {
  create_profile("ada");
  create_profile("bob");
  client().post("/memories", {{"user_id", "ada"}, {"text", "Ada's cat is called Pixel"}});
  client().post("/memories", {{"user_id", "ada"}, {"text", "Ada works night shifts"}});
  client().post("/memories", {{"user_id", "bob"}, {"text", "Bob's dog is called Rex"}});

  chat("ada", "pets", "What is my cat called?", true);
  std::string with_memory = last_system_prompt();
  EXPECT_NE(with_memory.find("Ada's cat is called Pixel"), std::string::npos) << with_memory;
  EXPECT_NE(with_memory.find("Ada works night shifts"), std::string::npos) << with_memory;
  EXPECT_EQ(with_memory.find("Rex"), std::string::npos) << "never another profile's memories";

  chat("ada", "pets", "And my schedule?", false);
  std::string without_memory = last_system_prompt();
  EXPECT_EQ(without_memory.find("Pixel"), std::string::npos) << without_memory;
  EXPECT_EQ(without_memory.find("night shifts"), std::string::npos);
}

TEST_F(MemoriesContract, RanksByEmbeddingWhenTheModelAnswersAndByRecencyOtherwise) {
  create_profile("ada");
  client().post("/memories", {{"user_id", "ada"}, {"text", "Ada's cat is called Pixel"}});
  client().post("/memories", {{"user_id", "ada"}, {"text", "Ada works night shifts"}});

  chat("ada", "pets", "What is my cat called?", true);
  bool embedded = false;
  for (const auto& request : m_ollama.requests()) {
    embedded = embedded || request["path"] == "/api/embed";
  }
  EXPECT_TRUE(embedded) << "the embedding model was asked";
  EXPECT_NE(last_system_prompt().find("most relevant first"), std::string::npos);

  m_ollama.put_models({{{"name", "qwen3:8b"}, {"capabilities", {"completion", "thinking"}}}});
  chat("ada", "pets", "And again?", true);
  std::string prompt = last_system_prompt();
  EXPECT_NE(prompt.find("newest first"), std::string::npos) << prompt;
  EXPECT_LT(prompt.find("night shifts"), prompt.find("Pixel")) << "newest first without embeddings";
}
