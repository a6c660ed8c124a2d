#include "service/finished_jobs.h"

#include <gtest/gtest.h>

namespace kavri::service {
namespace {

struct Job {
  bool finished = false;
};

// Jobs a..e started in that order; b, c and e finished; two finished ones are
// kept, so only the oldest finished (b) goes and running ones always stay.
TEST(FinishedJobs, TheOldestFinishedGoPastTheKeptNumberAndRunningOnesStay) {
  std::map<std::string, std::shared_ptr<Job>> jobs;
  std::vector<std::string> start_order;
  for (const auto& [id, finished] :
       {std::pair{"a", false}, {"b", true}, {"c", true}, {"d", false}, {"e", true}}) {
    jobs[id] = std::make_shared<Job>(Job{finished});
    start_order.push_back(id);
  }
  const auto is_finished = [](const Job& job) { return job.finished; };

  const auto dropped = take_oldest_finished(jobs, start_order, 2, is_finished);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_TRUE(dropped[0]->finished);
  EXPECT_FALSE(jobs.contains("b"));
  EXPECT_EQ(start_order, (std::vector<std::string>{"a", "c", "d", "e"}));

  EXPECT_TRUE(take_oldest_finished(jobs, start_order, 2, is_finished).empty());
  EXPECT_EQ(take_oldest_finished(jobs, start_order, 0, is_finished).size(), 2u);
  EXPECT_EQ(start_order, (std::vector<std::string>{"a", "d"}));
}

} // namespace
} // namespace kavri::service
