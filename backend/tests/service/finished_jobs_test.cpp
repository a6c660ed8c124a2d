#include "service/finished_jobs.h"

#include <gtest/gtest.h>

namespace kavri::service {
namespace {

struct Job {
  bool finished = false;
  std::size_t bytes = 0;
};

std::size_t bytes_of(const Job& job) { return job.bytes; }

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

  const auto dropped = take_oldest_finished(jobs, start_order, {2}, is_finished, bytes_of);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_TRUE(dropped[0]->finished);
  EXPECT_FALSE(jobs.contains("b"));
  EXPECT_EQ(start_order, (std::vector<std::string>{"a", "c", "d", "e"}));

  EXPECT_TRUE(take_oldest_finished(jobs, start_order, {2}, is_finished, bytes_of).empty());
  EXPECT_EQ(take_oldest_finished(jobs, start_order, {0}, is_finished, bytes_of).size(), 2u);
  EXPECT_EQ(start_order, (std::vector<std::string>{"a", "d"}));
}

// Finished jobs of 50, 30, 20 and 10 bytes with 50 bytes kept: the oldest go
// until the rest fit, whatever their count; a running one counts for nothing.
TEST(FinishedJobs, TheOldestFinishedGoPastTheKeptBytesButTheNewestStays) {
  std::map<std::string, std::shared_ptr<Job>> jobs;
  std::vector<std::string> start_order;
  for (const auto& [id, job] : {std::pair{"a", Job{true, 50}},
                                {"b", Job{false, 500}},
                                {"c", Job{true, 30}},
                                {"d", Job{true, 20}},
                                {"e", Job{true, 10}}}) {
    jobs[id] = std::make_shared<Job>(job);
    start_order.push_back(id);
  }
  const auto is_finished = [](const Job& job) { return job.finished; };

  EXPECT_EQ(take_oldest_finished(jobs, start_order, {10, 50}, is_finished, bytes_of).size(), 2u);
  EXPECT_EQ(start_order, (std::vector<std::string>{"b", "d", "e"}));

  jobs["e"]->bytes = 1000;
  EXPECT_EQ(take_oldest_finished(jobs, start_order, {10, 50}, is_finished, bytes_of).size(), 1u);
  EXPECT_EQ(start_order, (std::vector<std::string>{"b", "e"})) << "the newest finished one stays";
}

} // namespace
} // namespace kavri::service
