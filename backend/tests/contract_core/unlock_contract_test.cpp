#include "support/backend_process.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace kavri {
namespace {

using test_support::BackendProcess;
using test_support::encode_path_segment;

class UnlockContractTest : public ::testing::Test {
protected:
  BackendProcess backend;
  test_support::BackendClient client = backend.client();

  void create_locked_profile(const std::string& user_id) {
    ASSERT_EQ(client.post("/users", {{"user_id", user_id}, {"password", "right"}}).status, 200);
    ASSERT_EQ(client.post("/users/" + encode_path_segment(user_id) + "/lock").status, 200);
  }

  // One attempt per user id, all sent at once, each on a connection of its own.
  std::vector<test_support::HttpAnswer> unlock_all_at_once(const std::vector<std::string>& user_ids,
                                                           const std::string& password) {
    std::vector<test_support::HttpAnswer> answers(user_ids.size());
    std::vector<std::thread> senders;
    for (std::size_t index = 0; index < user_ids.size(); ++index) {
      senders.emplace_back([&, index] {
        answers[index] = backend.client().post("/users/" + encode_path_segment(user_ids[index]) + "/unlock",
                                               {{"password", password}});
      });
    }
    for (auto& sender : senders) {
      sender.join();
    }
    return answers;
  }
};

TEST_F(UnlockContractTest, ParallelGuessesAreCheckedOneAtATimeAndThenMustWaitEvenAfterARestart) {
  create_locked_profile("grace");
  std::map<int, int> statuses;
  test_support::HttpAnswer waiting;
  for (const auto& answer : unlock_all_at_once(std::vector<std::string>(16, "grace"), "wrong")) {
    ++statuses[answer.status];
    if (answer.status == 429) {
      waiting = answer;
    }
  }
  EXPECT_EQ(statuses, (std::map<int, int>{{401, 5}, {429, 11}})) << "five free attempts, then a wait";
  ASSERT_EQ(waiting.status, 429);
  const auto retry_after = waiting.json()["retry_after_seconds"].get<int>();
  EXPECT_GT(retry_after, 0);
  EXPECT_LE(retry_after, 30);
  EXPECT_EQ(waiting.detail().rfind("Too many wrong passwords for profile 'grace'. Try again in ", 0), 0u)
      << waiting.detail();

  EXPECT_EQ(client.post("/users/grace/unlock", {{"password", "right"}}).status, 429)
      << "during the wait not even the right password is checked";
  backend.restart();
  client = backend.client();
  EXPECT_EQ(client.post("/users/grace/unlock", {{"password", "right"}}).status, 429)
      << "the wait outlives a restart";

  // Once the wait is over, the right password unlocks and the count starts afresh.
  backend.write_database([](store::Connection& connection) {
    connection.execute("UPDATE profiles SET unlock_retry_at = 0 WHERE user_id = 'grace'");
  });
  auto answer = client.post("/users/grace/unlock", {{"password", "right"}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  answer = client.post("/users/grace/unlock", {{"password", "wrong"}});
  EXPECT_EQ(answer.status, 401);
  EXPECT_EQ(answer.detail(), "Wrong password for profile 'grace'.");
}

// Each Argon2id check holds 64 MiB; sixteen at once took the backend past a
// gigabyte. Sixteen profiles, so that no wait of one profile holds them back.
TEST_F(UnlockContractTest, ParallelUnlocksOfManyProfilesKeepMemoryBounded) {
  std::vector<std::string> user_ids;
  for (int index = 0; index < 16; ++index) {
    user_ids.push_back("profile " + std::to_string(index));
    ASSERT_EQ(client.post("/users", {{"user_id", user_ids.back()}, {"password", "right"}}).status, 200);
  }
  backend.restart(); // every profile starts locked, and the peak is measured afresh
  const std::size_t before = backend.peak_resident_bytes();
  ASSERT_GT(before, 0u);
  for (const auto& answer : unlock_all_at_once(user_ids, "right")) {
    EXPECT_EQ(answer.status, 200) << answer.body;
  }
  constexpr std::size_t mebibyte = 1024 * 1024;
  const std::size_t growth = backend.peak_resident_bytes() - before;
  EXPECT_LT(growth, 6 * 64 * mebibyte) << "peak grew by " << growth / mebibyte << " MiB";
}

} // namespace
} // namespace kavri
