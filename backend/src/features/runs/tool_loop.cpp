#include "features/runs/tool_loop.h"

#include "common/random_id.h"
#include "store/chat_tool_allowances.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace kavri::runs {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds chat_check_interval{250};
constexpr const char* stopped_call_result = "The person stopped this tool call.";

const service::ToolSpecification* tool_named(const std::vector<service::ToolSpecification>& tools,
                                             const std::string& name) {
  for (const auto& tool : tools) {
    if (tool.name == name) {
      return &tool;
    }
  }
  return nullptr;
}

std::int64_t milliseconds_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class CallHandling {
public:
  CallHandling(ToolCallSetting& setting, const ollama::ToolCallRequest& call, int step)
      : m_setting(setting), m_call(call), m_tool(tool_named(setting.tools, call.name)) {
    m_handled.record = {
        {"call_id", "call-" + common::random_alphanumeric(16)},
        {"step", step},
        {"step_limit", tool_step_limit},
        {"server_id", m_tool ? m_tool->server_id : ""},
        {"server_name", m_tool ? m_tool->server_name : ""},
        {"tool_name", call.name},
        {"tool_title", m_tool ? m_tool->title : ""},
        {"arguments", call.arguments},
        {"decision", nullptr},
    };
  }

  HandledToolCall handle() {
    // The call is known to the approvals before anyone hears of it, so a
    // decision sent the moment the request arrives finds it.
    auto& approvals = m_setting.run.approvals();
    const bool automatic = m_tool && allowed_for_chat();
    if (m_tool && !automatic) {
      approvals.open(call_id());
    } else {
      approvals.settle(call_id());
    }
    auto requested = m_handled.record;
    requested.erase("decision");
    send(event_type::tool_call_requested, requested);
    if (!m_tool) {
      // Nothing runs, so nothing needs approving.
      finish("failed", true, "There is no tool named \"" + m_call.name + "\" in this chat.");
      return m_handled;
    }
    const auto decision = decide(automatic);
    if (!decision) {
      m_handled.stopped = true;
      finish("cancelled", true, stopped_call_result);
      return m_handled;
    }
    if (*decision == ToolDecision::deny) {
      finish("denied", false, denied_call_result);
      back_to_running();
      return m_handled;
    }
    run_tool();
    if (!m_handled.stopped) {
      back_to_running();
    }
    return m_handled;
  }

private:
  const std::string& call_id() const { return m_handled.record["call_id"].get_ref<const std::string&>(); }

  void send(const char* type, nlohmann::json payload) {
    m_setting.run.append(tool_call_event(type, payload));
  }

  void back_to_running() { m_setting.run.append(stage_changed_event(stage::running)); }

  bool allowed_for_chat() {
    return m_setting.context.services.database.read([&](store::Connection& connection) {
      return store::chat_tool_allowances::is_allowed(connection, m_setting.thread_ref, m_tool->server_id,
                                                     m_tool->name);
    });
  }

  // The person's decision, or nothing when the run was stopped first.
  std::optional<ToolDecision> decide(bool automatic) {
    auto& approvals = m_setting.run.approvals();
    std::optional<ToolDecision> decision;
    if (automatic) {
      decision = ToolDecision::allow_chat;
    } else {
      m_setting.run.append(stage_changed_event(stage::waiting_for_approval));
      decision =
          approvals.wait(call_id(), m_setting.run.stop_token(), m_setting.chat_is_gone, chat_check_interval);
      if (!decision) {
        return std::nullopt;
      }
      if (*decision == ToolDecision::allow_chat) {
        m_setting.context.services.database.write([&](store::Connection& connection) {
          store::chat_tool_allowances::allow(connection, m_setting.thread_ref, m_tool->server_id,
                                             m_tool->name);
        });
      }
    }
    m_handled.record["decision"] = tool_decision_name(*decision);
    send(event_type::tool_call_decided,
         {{"call_id", call_id()}, {"decision", tool_decision_name(*decision)}, {"automatic", automatic}});
    return decision;
  }

  void run_tool() {
    m_setting.run.append(stage_changed_event(stage::calling_tool));
    send(event_type::tool_call_started, {{"call_id", call_id()}});
    const auto started = Clock::now();
    const auto stop = m_setting.run.stop_token();
    const auto watcher = watch_chat_while_calling();
    const auto outcome = m_setting.context.services.tools.call(
        *m_tool, m_call.arguments, stop, [this](const service::ToolProgress& progress) {
          nlohmann::json payload = {{"call_id", call_id()}, {"progress", progress.progress}};
          if (progress.total) {
            payload["total"] = *progress.total;
          }
          if (!progress.message.empty()) {
            payload["message"] = progress.message;
          }
          send(event_type::tool_call_progress, payload);
        });
    m_handled.duration_ms = milliseconds_since(started);
    if (stop.stop_requested()) {
      m_handled.stopped = true;
      finish("cancelled", true, stopped_call_result);
      return;
    }
    finish(outcome.is_error ? "failed" : "completed", outcome.is_error, outcome.text, outcome.size_bytes);
  }

  // Deleting the chat while its tool runs stops the call (and the run), as it
  // stops an answer; the watcher ends when the call does.
  std::jthread watch_chat_while_calling() {
    return std::jthread([this](std::stop_token call_over) {
      std::mutex mutex;
      std::condition_variable_any never_notified;
      std::unique_lock lock(mutex);
      while (!never_notified.wait_for(lock, call_over, chat_check_interval, [] { return false; }) &&
             !call_over.stop_requested()) {
        if (m_setting.chat_is_gone && m_setting.chat_is_gone()) {
          return;
        }
      }
    });
  }

  void finish(const std::string& status, bool is_error, const std::string& result,
              std::optional<std::uint64_t> size = std::nullopt) {
    auto& record = m_handled.record;
    record["status"] = status;
    record["is_error"] = is_error;
    record["result"] = result;
    record["result_size"] = size.value_or(result.size());
    record["duration_ms"] = m_handled.duration_ms;
    send(event_type::tool_call_finished, {{"call_id", call_id()},
                                          {"status", status},
                                          {"is_error", is_error},
                                          {"result", result},
                                          {"result_size", record["result_size"]},
                                          {"duration_ms", m_handled.duration_ms}});
  }

  ToolCallSetting& m_setting;
  const ollama::ToolCallRequest& m_call;
  const service::ToolSpecification* m_tool;
  HandledToolCall m_handled;
};

std::string text_of(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

HandledToolCall handle_tool_call(ToolCallSetting& setting, const ollama::ToolCallRequest& call, int step) {
  return CallHandling(setting, call, step).handle();
}

std::vector<ollama::ToolFunction> tool_functions_for(const std::vector<service::ToolSpecification>& tools) {
  std::vector<ollama::ToolFunction> functions;
  std::set<std::string> names;
  for (const auto& tool : tools) {
    if (names.insert(tool.name).second) {
      functions.push_back({tool.name, tool.description, tool.input_schema});
    }
  }
  return functions;
}

void append_tool_exchange(std::vector<ollama::ChatMessage>& messages, const nlohmann::json& tool_calls) {
  if (!tool_calls.is_array()) {
    return;
  }
  std::size_t index = 0;
  while (index < tool_calls.size()) {
    const auto step = tool_calls[index].value("step", 0);
    ollama::ChatMessage assistant{"assistant", "", {}};
    std::vector<ollama::ChatMessage> answers;
    for (; index < tool_calls.size() && tool_calls[index].value("step", 0) == step; ++index) {
      const auto& call = tool_calls[index];
      const std::string name = text_of(call, "tool_name");
      const auto arguments = call.find("arguments");
      assistant.tool_calls.push_back(
          {name, arguments != call.end() && arguments->is_object() ? *arguments : nlohmann::json::object()});
      ollama::ChatMessage answer{"tool", text_of(call, "result"), {}};
      answer.tool_name = name;
      answers.push_back(std::move(answer));
    }
    messages.push_back(std::move(assistant));
    for (auto& answer : answers) {
      messages.push_back(std::move(answer));
    }
  }
}

} // namespace kavri::runs
