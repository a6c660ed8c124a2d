#pragma once

#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kavri::service {

// How much of the finished jobs stays: at most `count` of them, holding at
// most `bytes` between them (the newest finished job stays whatever it holds,
// so a late reader can always replay the last one).
struct FinishedJobsKept {
  std::size_t count = 0;
  std::size_t bytes = std::numeric_limits<std::size_t>::max();
};

// Background jobs (model pulls, code runs) are kept by id after they finish so
// a late reader can still replay them; past what is kept, the oldest go.
// Returns what was dropped, for the caller to let go of outside its lock
// (dropping may join a worker thread).
template <typename Job, typename IsFinished, typename KeptBytes>
std::vector<std::shared_ptr<Job>> take_oldest_finished(std::map<std::string, std::shared_ptr<Job>>& jobs,
                                                       std::vector<std::string>& start_order,
                                                       FinishedJobsKept kept, IsFinished is_finished,
                                                       KeptBytes kept_bytes) {
  std::size_t finished_count = 0;
  std::size_t finished_bytes = 0;
  for (const auto& [id, job] : jobs) {
    if (is_finished(*job)) {
      ++finished_count;
      finished_bytes += kept_bytes(*job);
    }
  }
  auto too_much = [&] {
    return finished_count > kept.count || (finished_count > 1 && finished_bytes > kept.bytes);
  };
  std::vector<std::shared_ptr<Job>> dropped;
  for (auto order = start_order.begin(); order != start_order.end() && too_much();) {
    auto found = jobs.find(*order);
    if (found == jobs.end() || !is_finished(*found->second)) {
      ++order;
      continue;
    }
    --finished_count;
    finished_bytes -= kept_bytes(*found->second);
    dropped.push_back(found->second);
    jobs.erase(found);
    order = start_order.erase(order);
  }
  return dropped;
}

} // namespace kavri::service
