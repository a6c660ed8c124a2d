#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kavri::service {

// Background jobs (model pulls, code runs) are kept by id after they finish so
// a late reader can still replay them; past `kept` finished ones, the oldest
// go. Returns what was dropped, for the caller to let go of outside its lock
// (dropping may join a worker thread).
template <typename Job, typename IsFinished>
std::vector<std::shared_ptr<Job>> take_oldest_finished(std::map<std::string, std::shared_ptr<Job>>& jobs,
                                                       std::vector<std::string>& start_order,
                                                       std::size_t kept, IsFinished is_finished) {
  std::size_t finished_count = 0;
  for (const auto& [id, job] : jobs) {
    finished_count += is_finished(*job) ? 1 : 0;
  }
  std::vector<std::shared_ptr<Job>> dropped;
  for (auto order = start_order.begin(); order != start_order.end() && finished_count > kept;) {
    auto found = jobs.find(*order);
    if (found == jobs.end() || !is_finished(*found->second)) {
      ++order;
      continue;
    }
    dropped.push_back(found->second);
    jobs.erase(found);
    order = start_order.erase(order);
    --finished_count;
  }
  return dropped;
}

} // namespace kavri::service
