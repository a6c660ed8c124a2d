#include "features_contract.h"

#include "support/text_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

using kavri::features_contract::FeaturesContract;
using kavri::test_support::encode_path_segment;

namespace {

std::string lower_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
  return text;
}

// Deleted text must not survive anywhere a reader of the data folder could
// find it: the database, its write-ahead log and shared memory, or any other
// file. The search index keeps words in lower case, and stores a word after
// the letters it shares with the word before it, so both the whole word and
// its tail are looked for, in any case; each marker is one word.
class DeletedTextContract : public FeaturesContract {
protected:
  std::vector<std::string> files_holding(const std::string& marker) {
    const std::string whole = lower_case(marker);
    const std::string tail = whole.substr(whole.size() / 2);
    std::vector<std::string> holders;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_backend.data_root())) {
      if (!entry.is_regular_file()) {
        continue;
      }
      const std::string bytes = lower_case(kavri::test_support::read_text_file(entry.path()));
      if (bytes.find(whole) != std::string::npos || bytes.find(tail) != std::string::npos) {
        holders.push_back(entry.path().filename().string());
      }
    }
    return holders;
  }

  std::string thread_path(const std::string& thread_id) {
    return "/threads/" + encode_path_segment(thread_id);
  }

  void delete_chat(const std::string& user_id, const std::string& thread_id) {
    auto answer = client().post("/admin/reset/thread", {{"user_id", user_id}, {"thread_id", thread_id}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    ASSERT_EQ(answer.json()["deleted"], true);
  }

  void restart() {
    m_backend.restart();
    m_client = m_backend.client();
  }
};

TEST_F(DeletedTextContract, DeletedChatsMemoriesAndProfilesLeaveNoCopyInTheDataFolder) {
  const struct {
    const char* name;
    std::string marker;
    std::function<void(const std::string&)> fill_and_delete;
  } cases[] = {
      {"chat", "Quizzlewhorpine",
       [this](const std::string& marker) {
         chat("ada", "secret plans", "Tell me about " + marker, false);
         delete_chat("ada", "secret plans");
       }},
      {"branch", "Vexillumtropex",
       [this](const std::string& marker) {
         chat("ada", "trunk", "An ordinary question", false);
         auto branch = client().post(thread_path("trunk") + "/branch",
                                     {{"user_id", "ada"}, {"after_message_count", 2}});
         ASSERT_EQ(branch.status, 200) << branch.body;
         const std::string branch_id = branch.json()["thread_id"];
         chat("ada", branch_id, "And then " + marker, false);
         delete_chat("ada", branch_id);
       }},
      {"memory", "Plinthogruemarm",
       [this](const std::string& marker) {
         auto added = client().post("/memories", {{"user_id", "ada"}, {"text", "Remember " + marker}});
         ASSERT_EQ(added.status, 201) << added.body;
         const std::string memory_id = added.json()["memory_id"];
         ASSERT_EQ(client().remove("/memories/" + encode_path_segment(memory_id) + "?user_id=ada").status,
                   200);
       }},
      {"profile", "Gorgonzwickette",
       [this](const std::string& marker) {
         create_profile("bob", "bob's password");
         chat("bob", "diary", "Dear diary, " + marker, false);
         client().post("/memories", {{"user_id", "bob"}, {"text", marker + " matters"}});
         ASSERT_EQ(client().remove("/users/bob?confirmation_user_id=bob").status, 200);
       }},
  };
  create_profile("ada");
  chat("ada", "kept", "A chat that stays", false);
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    test_case.fill_and_delete(test_case.marker);
    EXPECT_EQ(files_holding(test_case.marker), std::vector<std::string>{}) << "right after the delete";
  }
  EXPECT_FALSE(search("ada", "stays")["other_thread_results"].empty()) << "the search index still works";
}

TEST_F(DeletedTextContract, ADeletedChatStaysGoneAcrossARestartAndLaterChats) {
  const std::string marker = "Zymurgolithcard";
  create_profile("ada");
  chat("ada", "secret plans", "Tell me about " + marker, false);
  delete_chat("ada", "secret plans");
  restart();
  for (const char* thread_id : {"one", "two", "three"}) {
    chat("ada", thread_id, std::string("Later chat ") + thread_id, false);
  }
  EXPECT_EQ(files_holding(marker), std::vector<std::string>{});
}

} // namespace
