#include "features/profiles/password_hash.h"
#include "support/backend_process.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace kavri {
namespace {

using test_support::BackendProcess;
using test_support::encode_path_segment;

class ProfileContractTest : public ::testing::Test {
protected:
  BackendProcess backend;
  test_support::BackendClient client = backend.client();

  nlohmann::json find_profile(const std::string& user_id) {
    for (const auto& profile : client.get("/users").json()) {
      if (profile["user_id"] == user_id)
        return profile;
    }
    return nullptr;
  }
};

TEST_F(ProfileContractTest, CreatesPasswordlessAndProtectedProfiles) {
  auto answer = client.post("/users", {{"user_id", "  ada  "}, {"password", nullptr}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.json()["user_id"], "ada");
  EXPECT_EQ(answer.json()["protection"], "none");
  EXPECT_EQ(answer.json()["locked"], false);

  answer = client.post("/users", {{"user_id", "grace"}, {"password", "s3cret pass"}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.json()["protection"], "password");
  EXPECT_EQ(answer.json()["locked"], false) << "its creator is using it";

  const auto list = client.get("/users").json();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["user_id"], "ada");
  EXPECT_EQ(list[1]["user_id"], "grace");

  EXPECT_EQ(client.post("/users", {{"user_id", "ada"}, {"password", nullptr}}).status, 409);
}

TEST_F(ProfileContractTest, StoresOnlyAnArgon2idHashOfThePassword) {
  ASSERT_EQ(client.post("/users", {{"user_id", "grace"}, {"password", "plain-text-canary"}}).status, 200);
  std::string stored;
  backend.write_database([&](store::Connection& connection) {
    auto statement = connection.prepare("SELECT password_hash FROM profiles WHERE user_id = 'grace'");
    ASSERT_TRUE(statement.step());
    stored = statement.text(0);
  });
  EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(stored.find("plain-text-canary"), std::string::npos);
  EXPECT_EQ(backend.output().find("plain-text-canary"), std::string::npos);
}

TEST_F(ProfileContractTest, LocksAndUnlocksWithThePasswordAndStartsLockedAfterRestart) {
  ASSERT_EQ(client.post("/users", {{"user_id", "grace"}, {"password", "right"}}).status, 200);
  ASSERT_EQ(client.post("/users", {{"user_id", "ada"}, {"password", nullptr}}).status, 200);

  auto answer = client.post("/users/grace/lock");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.json()["locked"], true);
  EXPECT_EQ(find_profile("grace")["locked"], true);
  EXPECT_EQ(client.post("/users/ada/lock").status, 409) << "a passwordless profile cannot be locked";

  for (const auto& body : {nlohmann::json{{"password", "wrong"}}, nlohmann::json{{"password", nullptr}},
                           nlohmann::json::object()}) {
    answer = client.post("/users/grace/unlock", body);
    EXPECT_EQ(answer.status, 401) << body;
    EXPECT_FALSE(answer.detail().empty());
  }
  EXPECT_EQ(find_profile("grace")["locked"], true);

  answer = client.post("/users/grace/unlock", {{"password", "right"}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.json()["locked"], false);

  backend.restart();
  client = backend.client();
  EXPECT_EQ(find_profile("grace")["locked"], true);
  EXPECT_EQ(find_profile("ada")["locked"], false);
}

TEST_F(ProfileContractTest, LockedProfileDataAnswers423) {
  ASSERT_EQ(client.post("/users", {{"user_id", "grace"}, {"password", "right"}}).status, 200);
  ASSERT_EQ(client.post("/users/grace/lock").status, 200);
  const struct {
    std::string method;
    std::string path;
    nlohmann::json body;
  } cases[] = {
      {"GET", "/threads?user_id=grace", nullptr},
      {"GET", "/threads/main/history?user_id=grace", nullptr},
      {"PATCH", "/threads/main/title", {{"user_id", "grace"}, {"title", "x"}}},
      {"POST", "/threads/main/duplicate", {{"user_id", "grace"}}},
      {"POST", "/threads/main/branch", {{"user_id", "grace"}, {"after_message_count", 0}}},
      {"POST", "/admin/reset/thread", {{"user_id", "grace"}, {"thread_id", "main"}}},
  };
  for (const auto& test_case : cases) {
    const auto answer = client.send(test_case.method, test_case.path,
                                    test_case.body.is_null() ? "" : test_case.body.dump(), {});
    EXPECT_EQ(answer.status, 423) << test_case.method << " " << test_case.path << ": " << answer.body;
    EXPECT_FALSE(answer.detail().empty());
  }
}

TEST_F(ProfileContractTest, DeletesOnlyWithMatchingConfirmation) {
  ASSERT_EQ(client.post("/users", {{"user_id", "ada lovelace"}, {"password", nullptr}}).status, 200);
  const std::string path = "/users/" + encode_path_segment("ada lovelace");
  EXPECT_EQ(client.remove(path).status, 422);
  EXPECT_EQ(client.remove(path + "?confirmation_user_id=someone").status, 400);
  EXPECT_FALSE(find_profile("ada lovelace").is_null());

  const auto answer = client.remove(path + "?confirmation_user_id=" + encode_path_segment("ada lovelace"));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_TRUE(find_profile("ada lovelace").is_null());
  EXPECT_EQ(client.remove(path + "?confirmation_user_id=" + encode_path_segment("ada lovelace")).status, 404);
  EXPECT_EQ(client.get("/threads?user_id=" + encode_path_segment("ada lovelace")).status, 404);
}

TEST_F(ProfileContractTest, RefusesBadProfileIdsAndBodies) {
  const struct {
    nlohmann::json body;
    int status;
  } cases[] = {
      {{{"user_id", ""}, {"password", nullptr}}, 422},
      {{{"user_id", "   "}, {"password", nullptr}}, 422},
      {{{"user_id", std::string(65, 'x')}, {"password", nullptr}}, 422},
      {{{"user_id", "line\nbreak"}, {"password", nullptr}}, 422},
      {{{"user_id", 42}, {"password", nullptr}}, 422},
      {{{"password", nullptr}}, 422},
      {{{"user_id", "ok"}, {"password", 1234}}, 422},
      {{{"user_id", "ok"}, {"password", ""}}, 422},
  };
  for (const auto& test_case : cases) {
    const auto answer = client.post("/users", test_case.body);
    EXPECT_EQ(answer.status, test_case.status) << test_case.body;
    EXPECT_FALSE(answer.detail().empty()) << test_case.body;
  }
  EXPECT_EQ(client.post("/users/nobody/unlock", {{"password", "x"}}).status, 404);
  EXPECT_EQ(client.post("/users/nobody/lock").status, 404);
  EXPECT_EQ(client.post("/users/" + encode_path_segment("bad\x01id") + "/lock").status, 422);
  EXPECT_TRUE(client.get("/users").json().empty());
}

TEST_F(ProfileContractTest, EmojiSequencesMakeNewNames) {
  const std::string lina = "\U0001F469\u200D\U0001F4BB Lina";
  auto answer = client.post("/users", {{"user_id", lina}, {"password", nullptr}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.json()["user_id"], lina);
  EXPECT_EQ(client.get("/threads?user_id=" + encode_path_segment(lina)).status, 200);
  // A joiner that joins nothing drawn still makes no new name.
  EXPECT_EQ(client.post("/users", {{"user_id", "li\u200Dna"}, {"password", nullptr}}).status, 422);
}

// Profiles saved before the rule for new names tightened keep every route:
// their chats and memories can be read, and they can be unlocked and deleted.
TEST_F(ProfileContractTest, ProfilesMadeUnderAnEarlierRuleStayReachable) {
  ASSERT_GE(sodium_init(), 0);
  const std::string hidden_space = "ada\u200B";
  const std::string reversed = "grace\u202Eevol";
  const std::string hash = features::hash_password("right");
  backend.write_database([&](store::Connection& connection) {
    auto insert = connection.prepare(
        "INSERT INTO profiles (user_id, password_hash, created_at) VALUES (?1, ?2, "
        "'2025-01-01T00:00:00.000Z')");
    insert.bind(1, hidden_space).bind(2, std::optional<std::string>()).run();
    insert.reset();
    insert.bind(1, reversed).bind(2, std::optional<std::string>(hash)).run();
  });
  ASSERT_FALSE(find_profile(hidden_space).is_null());

  const std::string plain = encode_path_segment(hidden_space);
  EXPECT_EQ(client.get("/threads?user_id=" + plain).status, 200);
  EXPECT_EQ(client.get("/threads/main/history?user_id=" + plain).status, 200);
  EXPECT_EQ(client.post("/memories", {{"user_id", hidden_space}, {"text", "Likes kites"}}).status, 201);
  EXPECT_EQ(client.get("/memories?user_id=" + plain + "&limit=5").json().size(), 1u);
  EXPECT_EQ(client.post("/admin/reset/thread", {{"user_id", hidden_space}, {"thread_id", "main"}}).status,
            200);

  const std::string protected_path = "/users/" + encode_path_segment(reversed);
  EXPECT_EQ(client.get("/threads?user_id=" + encode_path_segment(reversed)).status, 423);
  auto answer = client.post(protected_path + "/unlock", {{"password", "right"}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.json()["user_id"], reversed);
  EXPECT_EQ(client.get("/threads?user_id=" + encode_path_segment(reversed)).status, 200);
  EXPECT_EQ(client.post(protected_path + "/lock").status, 200);

  for (const std::string& user_id : {hidden_space, reversed}) {
    const std::string path = "/users/" + encode_path_segment(user_id);
    answer = client.remove(path + "?confirmation_user_id=" + encode_path_segment(user_id));
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_TRUE(find_profile(user_id).is_null());
    // Once gone, such a name is judged as a new one again.
    EXPECT_EQ(client.get("/threads?user_id=" + encode_path_segment(user_id)).status, 422);
  }
}

} // namespace
} // namespace kavri
