#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace kavri::runs {

// A run event as streams and run records carry it: {"type", "payload"}.
using RunEvent = nlohmann::json;

namespace event_type {
inline constexpr const char* stage_changed = "stage_changed";
inline constexpr const char* thinking_token = "thinking_token";
inline constexpr const char* token = "token";
inline constexpr const char* context_compacted = "context_compacted";
inline constexpr const char* run_completed = "run_completed";
inline constexpr const char* run_failed = "run_failed";
inline constexpr const char* tool_call_requested = "tool_call_requested";
inline constexpr const char* tool_call_decided = "tool_call_decided";
inline constexpr const char* tool_call_started = "tool_call_started";
inline constexpr const char* tool_call_progress = "tool_call_progress";
inline constexpr const char* tool_call_finished = "tool_call_finished";
} // namespace event_type

namespace stage {
inline constexpr const char* queued = "queued";
inline constexpr const char* running = "running";
inline constexpr const char* compaction = "compaction";
inline constexpr const char* stopping = "stopping";
inline constexpr const char* waiting_for_approval = "waiting_for_approval";
inline constexpr const char* calling_tool = "calling_tool";
} // namespace stage

RunEvent stage_changed_event(std::string_view stage_name);
RunEvent thinking_token_event(std::string_view text);
RunEvent token_event(std::string_view text);
RunEvent run_completed_event();
RunEvent run_failed_event(std::string_view error);
// A tool event: {"type": type, "payload": payload}.
RunEvent tool_call_event(const char* type, nlohmann::json payload);

bool is_terminal(const RunEvent& event);

// Joins neighbouring "token" events (and neighbouring "thinking_token" events)
// into one, so a stored run keeps its text and order without one record per
// token.
std::vector<RunEvent> merge_text_events(const std::vector<RunEvent>& events);

} // namespace kavri::runs
