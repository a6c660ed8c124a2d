#include "features/profiles/unlock_attempts.h"
#include "features/profiles/unlock_backoff.h"
#include "store/migration.h"
#include "store/profile_repository.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

namespace kavri::features {
namespace {

using namespace std::chrono_literals;
using Outcome = UnlockVerdict::Outcome;

TEST(UnlockBackoffTest, WaitsOnlyAfterFiveFailuresThenDoublesUpToFifteenMinutes) {
  const struct {
    int failures;
    std::chrono::seconds wait;
  } cases[] = {{0, 0s},   {4, 0s},    {5, 30s},   {6, 60s},    {7, 120s},
               {9, 480s}, {10, 900s}, {11, 900s}, {1000, 900s}};
  for (const auto& test_case : cases) {
    EXPECT_EQ(unlock_wait_after(test_case.failures), test_case.wait) << test_case.failures;
  }
}

TEST(UnlockBackoffTest, SaysTheWaitInWords) {
  const struct {
    std::chrono::seconds wait;
    const char* words;
  } cases[] = {{1s, "1 second"},   {30s, "30 seconds"},  {59s, "59 seconds"}, {60s, "1 minute"},
               {61s, "2 minutes"}, {900s, "15 minutes"}, {0s, "1 second"}};
  for (const auto& test_case : cases) {
    EXPECT_EQ(wait_in_words(test_case.wait), test_case.words) << test_case.wait.count();
  }
}

class UnlockAttemptsTest : public ::testing::Test {
protected:
  void SetUp() override {
    database = store::Database::open(directory.path() / "unlock.sqlite3");
    database->apply_migrations(store::embedded_migrations());
    database->write([](store::Connection& connection) {
      store::profiles::create_profile(connection, {"ada", std::string("$argon2id$stand-in"), "2026-01-01"});
    });
  }

  // A fresh object each time, as after a restart: everything it knows is stored.
  UnlockVerdict attempt(bool right) {
    UnlockAttempts attempts(*database, [this] { return now; });
    return attempts.attempt("ada", [&] {
      ++checks;
      return right;
    });
  }

  test_support::TemporaryDirectory directory;
  std::unique_ptr<store::Database> database;
  std::chrono::system_clock::time_point now{std::chrono::hours(24 * 365 * 56)};
  int checks = 0;
};

TEST_F(UnlockAttemptsTest, MakesRepeatedFailuresWaitAcrossRestartsWithoutCheckingThePassword) {
  for (int failure = 1; failure < free_unlock_attempts; ++failure) {
    const auto verdict = attempt(false);
    EXPECT_EQ(verdict.outcome, Outcome::wrong_password);
    EXPECT_EQ(verdict.wait, 0s);
  }
  auto verdict = attempt(false);
  EXPECT_EQ(verdict.outcome, Outcome::wrong_password);
  EXPECT_EQ(verdict.wait, 30s) << "the fifth failure begins the wait";

  now += 10s;
  for (bool right : {false, true}) {
    verdict = attempt(right);
    EXPECT_EQ(verdict.outcome, Outcome::must_wait) << "even the right password waits";
    EXPECT_EQ(verdict.wait, 20s);
  }
  EXPECT_EQ(checks, free_unlock_attempts) << "no password was checked during the wait";

  now += 20s;
  verdict = attempt(false);
  EXPECT_EQ(verdict.outcome, Outcome::wrong_password);
  EXPECT_EQ(verdict.wait, 60s) << "each further failure doubles the wait";

  now -= std::chrono::hours(24);
  EXPECT_EQ(attempt(true).wait, longest_unlock_wait)
      << "a clock set back waits no longer than the longest wait";
}

TEST_F(UnlockAttemptsTest, ARightPasswordStartsTheCountAfresh) {
  for (int failure = 0; failure < free_unlock_attempts; ++failure) {
    attempt(false);
  }
  now += 30s;
  EXPECT_EQ(attempt(true).outcome, Outcome::accepted);
  for (int failure = 1; failure < free_unlock_attempts; ++failure) {
    EXPECT_EQ(attempt(false).wait, 0s) << failure;
  }
}

} // namespace
} // namespace kavri::features
