#pragma once

#include "features/runner/code_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace kavri::runner {

// Reads a run's events until its exit event; the deadline only bounds a run
// that never ends, and then fails the test.
inline std::vector<nlohmann::json> events_until_exit(const CodeRun& run, std::chrono::seconds deadline) {
  std::vector<nlohmann::json> events;
  const auto give_up_at = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < give_up_at) {
    auto batch = run.events().events_from(events.size(), std::chrono::seconds(1));
    events.insert(events.end(), batch.events.begin(), batch.events.end());
    if (batch.finished)
      return events;
  }
  ADD_FAILURE() << "the run did not end";
  return events;
}

} // namespace kavri::runner
