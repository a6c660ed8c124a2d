#include "features/runs/run_event.h"

namespace kavri::runs {

namespace {

RunEvent make_event(const char* type, nlohmann::json payload) {
  return {{"type", type}, {"payload", std::move(payload)}};
}

bool is_text_event(const RunEvent& event) {
  const auto& type = event["type"];
  return type == event_type::token || type == event_type::thinking_token;
}

} // namespace

RunEvent stage_changed_event(std::string_view stage_name) {
  return make_event(event_type::stage_changed, {{"stage", stage_name}});
}

RunEvent thinking_token_event(std::string_view text) {
  return make_event(event_type::thinking_token, {{"text", text}});
}

RunEvent token_event(std::string_view text) { return make_event(event_type::token, {{"text", text}}); }

RunEvent run_completed_event() { return make_event(event_type::run_completed, nlohmann::json::object()); }

RunEvent run_failed_event(std::string_view error) {
  return make_event(event_type::run_failed, {{"error", error}});
}

RunEvent tool_call_event(const char* type, nlohmann::json payload) {
  return make_event(type, std::move(payload));
}

bool is_terminal(const RunEvent& event) {
  const auto type = event.find("type");
  return type != event.end() && (*type == event_type::run_completed || *type == event_type::run_failed);
}

std::vector<RunEvent> merge_text_events(const std::vector<RunEvent>& events) {
  std::vector<RunEvent> merged;
  merged.reserve(events.size());
  for (const auto& event : events) {
    if (!merged.empty() && is_text_event(event) && merged.back()["type"] == event["type"]) {
      merged.back()["payload"]["text"].get_ref<std::string&>() +=
          event["payload"]["text"].get_ref<const std::string&>();
      continue;
    }
    merged.push_back(event);
  }
  return merged;
}

} // namespace kavri::runs
