#include "features/models_pull/model_pull.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using kavri::models_pull::ModelPull;
using kavri::ollama::PullProgress;

std::vector<nlohmann::json> events_of(const ModelPull& pull) {
  return pull.events().events_from(0, std::chrono::milliseconds(0)).events;
}

PullProgress downloading(std::int64_t completed, std::int64_t total = 1000) {
  return {"pulling abc", "sha256:abc", completed, total};
}

// Lines arrive far faster than the time step here, so only the percent and
// status rules let a line through.
TEST(ModelPull, ReportsEachWholePercentAndStatusButNotEveryLine) {
  ModelPull pull("pull-1", "tiny:1b");
  pull.add_progress({"pulling manifest", "", std::nullopt, std::nullopt});
  for (std::int64_t completed = 0; completed <= 30; completed += 1) {
    pull.add_progress(downloading(completed));
  }
  const auto events = events_of(pull);
  // The manifest line, then 0%, 1%, 2% and 3% of the layer (10 bytes each).
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0]["payload"]["status"], "pulling manifest");
  EXPECT_EQ(events[1]["payload"]["completed"], 0);
  EXPECT_EQ(events[2]["payload"]["completed"], 10);
  EXPECT_EQ(events[4]["payload"]["completed"], 30);
}

// A download that stops moving must not leave the reader at an older figure
// than the last line Ollama sent.
TEST(ModelPull, TheLastLineBeforeAStallIsReported) {
  ModelPull pull("pull-2", "tiny:1b");
  for (const std::int64_t completed : {250, 500}) {
    pull.add_progress(downloading(completed));
  }
  const auto events = events_of(pull);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["payload"]["completed"], 500);
}

TEST(ModelPull, EndsOnceAndIgnoresWhatComesAfter) {
  ModelPull pull("pull-3", "tiny:1b");
  pull.add_progress(downloading(1000, 1000));
  pull.complete();
  pull.fail("too late");
  pull.add_progress(downloading(10));
  const auto events = events_of(pull);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events.back()["type"], "pull_completed");
  EXPECT_TRUE(pull.finished());
}

} // namespace
