#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace kavri::runs {

enum class ToolDecision { allow_once, allow_chat, deny };

std::optional<ToolDecision> tool_decision_from(std::string_view word);
const char* tool_decision_name(ToolDecision decision);

// The person's decisions on one run's tool calls. The worker opens a call and
// waits; the decision route hands the decision over. Each call is decided at
// most once: a late or repeated decision is refused, never queued.
class ToolApprovals {
public:
  // A call now waits for a decision.
  void open(const std::string& call_id);
  // A call that needs no decision (allowed earlier in the chat) or whose
  // wait ended; a decision sent for it later is refused as already made.
  void settle(const std::string& call_id);

  enum class Answer { accepted, unknown_call, already_decided };
  Answer decide(const std::string& call_id, ToolDecision decision);

  // The decision on the call, or nothing when `stop` was requested or
  // `give_up` (asked every `check_interval` while waiting) says to stop.
  std::optional<ToolDecision> wait(const std::string& call_id, std::stop_token stop,
                                   const std::function<bool()>& give_up,
                                   std::chrono::milliseconds check_interval);

private:
  struct Call {
    std::optional<ToolDecision> decision;
    bool settled = false;
  };

  std::mutex m_mutex;
  std::condition_variable_any m_changed;
  std::map<std::string, Call, std::less<>> m_calls;
};

} // namespace kavri::runs
