#include "features/runs/tool_approvals.h"

namespace kavri::runs {

std::optional<ToolDecision> tool_decision_from(std::string_view word) {
  if (word == "allow_once") {
    return ToolDecision::allow_once;
  }
  if (word == "allow_chat") {
    return ToolDecision::allow_chat;
  }
  if (word == "deny") {
    return ToolDecision::deny;
  }
  return std::nullopt;
}

const char* tool_decision_name(ToolDecision decision) {
  switch (decision) {
  case ToolDecision::allow_once:
    return "allow_once";
  case ToolDecision::allow_chat:
    return "allow_chat";
  case ToolDecision::deny:
    return "deny";
  }
  return "deny";
}

void ToolApprovals::open(const std::string& call_id) {
  std::lock_guard lock(m_mutex);
  m_calls[call_id] = Call{};
}

void ToolApprovals::settle(const std::string& call_id) {
  {
    std::lock_guard lock(m_mutex);
    m_calls[call_id].settled = true;
  }
  m_changed.notify_all();
}

ToolApprovals::Answer ToolApprovals::decide(const std::string& call_id, ToolDecision decision) {
  {
    std::lock_guard lock(m_mutex);
    const auto found = m_calls.find(call_id);
    if (found == m_calls.end()) {
      return Answer::unknown_call;
    }
    if (found->second.settled || found->second.decision) {
      return Answer::already_decided;
    }
    found->second.decision = decision;
  }
  m_changed.notify_all();
  return Answer::accepted;
}

std::optional<ToolDecision> ToolApprovals::wait(const std::string& call_id, std::stop_token stop,
                                                const std::function<bool()>& give_up,
                                                std::chrono::milliseconds check_interval) {
  std::unique_lock lock(m_mutex);
  const auto decided = [&] { return m_calls[call_id].decision.has_value(); };
  bool abandoned = false;
  while (!abandoned) {
    if (m_changed.wait_for(lock, stop, check_interval, decided)) {
      break;
    }
    if (stop.stop_requested()) {
      abandoned = true;
      break;
    }
    // Asked without the lock: it reads the database.
    lock.unlock();
    abandoned = give_up && give_up();
    lock.lock();
  }
  Call& call = m_calls[call_id];
  call.settled = true;
  // Stop wins over a decision that came in with it: nothing runs after Stop.
  if (abandoned || stop.stop_requested()) {
    return std::nullopt;
  }
  return call.decision;
}

} // namespace kavri::runs
