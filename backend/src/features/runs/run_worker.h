#pragma once

#include "features/runs/live_run.h"
#include "features/runs/runs_context.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kavri::runs {

// What a started run works from; its chat and user message are already stored.
struct RunPlan {
  std::int64_t thread_ref = 0;
  std::string model;
  std::optional<double> temperature;
  std::string reasoning_mode;
  std::string prompt;
  bool cross_vude_memory = true;
  bool auto_compact_long_chats = true;
  // The chat offers the model its enabled tools (when the model takes tools).
  bool use_tools = false;
};

// Works a run through to its end on the calling thread: stores the outcome,
// then sends the terminal event and lets the registry forget the run.
void work_on_run(RunsContext& context, const std::shared_ptr<LiveRun>& run, const RunPlan& plan);

} // namespace kavri::runs
