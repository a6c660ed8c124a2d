#pragma once

#include "features/runs/live_run.h"
#include "features/runs/runs_context.h"
#include "ollama/ollama_types.h"
#include "service/tool_box.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kavri::runs {

// Model turns that may call tools; after the last one the model is asked
// once more without tools, so it answers.
inline constexpr int tool_step_limit = 8;

// What the model reads of a call the person denied.
inline constexpr const char* denied_call_result = "The person denied this tool call.";

// What the calls of one run share.
struct ToolCallSetting {
  RunsContext& context;
  LiveRun& run;
  std::int64_t thread_ref = 0;
  // The tools offered to the model in this run.
  const std::vector<service::ToolSpecification>& tools;
  // Asked now and then while a call waits for the person: true once the chat
  // is gone, which also asks the run to stop.
  std::function<bool()> chat_is_gone;
};

struct HandledToolCall {
  // The call as the assistant message keeps it (see tool_call_record_fields).
  nlohmann::json record;
  std::int64_t duration_ms = 0;
  // The run was stopped while the call waited or ran.
  bool stopped = false;
};

// Takes one call the model asked for through the person's approval and, when
// allowed, through its tool, sending the run's tool events on the way.
HandledToolCall handle_tool_call(ToolCallSetting& setting, const ollama::ToolCallRequest& call, int step);

// The tools as Ollama is told of them; a second tool of the same name is left out.
std::vector<ollama::ToolFunction> tool_functions_for(const std::vector<service::ToolSpecification>& tools);

// Turns an assistant message's stored calls back into what the model was
// shown: per step, the assistant's calls, then one "tool" message per result.
void append_tool_exchange(std::vector<ollama::ChatMessage>& messages, const nlohmann::json& tool_calls);

} // namespace kavri::runs
