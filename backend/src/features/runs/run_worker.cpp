#include "features/runs/run_worker.h"

#include "common/clock.h"
#include "common/log.h"
#include "features/runs/chat_access.h"
#include "features/runs/chat_compactor.h"
#include "features/runs/chat_prompt.h"
#include "features/runs/compaction.h"
#include "features/runs/reasoning.h"
#include "features/runs/run_diagnostics.h"
#include "features/runs/run_store.h"
#include "features/runs/tool_loop.h"

namespace kavri::runs {

namespace {

using Clock = RunDiagnostics::Clock;

constexpr std::chrono::milliseconds chat_check_interval{250};

// How one run ended, before it is stored.
struct RunResult {
  std::string status = run_status::completed;
  std::string error;
  std::optional<NewMessage> answer;
  std::optional<CompactionRecord> compaction;
  std::optional<std::int64_t> context_window;
};

class RunWork {
public:
  RunWork(RunsContext& context, const std::shared_ptr<LiveRun>& run, const RunPlan& plan)
      : m_context(context), m_run(run), m_plan(plan), m_diagnostics(Clock::now()) {}

  void execute() {
    RunResult result;
    try {
      result = m_run->cancel_requested() ? cancelled_result() : work();
    } catch (const std::exception& error) {
      common::log_error(std::string("a run stopped on an internal error: ") + error.what());
      result = failed_result("The run stopped on an internal error of the backend.");
    }
    finish(result);
  }

private:
  bool is_compaction() const { return m_run->identity().mode == "compact"; }

  RunResult cancelled_result() const {
    RunResult result;
    result.status = run_status::cancelled;
    return result;
  }

  RunResult failed_result(std::string error) const {
    RunResult result;
    result.status = run_status::failed;
    result.error = std::move(error);
    return result;
  }

  void mark_running() {
    m_context.services.database.write([&](store::Connection& connection) {
      run_store::set_status(connection, m_run->identity().run_id, run_status::running);
    });
  }

  RunResult work() {
    mark_running();
    // Every step that waits on Ollama takes the cancel signal, and a cancel
    // that cut one short ends the run as cancelled, not as failed.
    const auto details = m_context.models.details(m_plan.model, {&m_run->cancel_signal(), false});
    if (m_run->cancel_requested()) {
      return cancelled_result();
    }
    if (!details.ok()) {
      return failed_result(details.error().message);
    }
    m_strategy = reasoning_strategy_of(m_plan.model, details.value());
    m_accepted_thinking = details.value().thinking;
    m_context_window = details.value().context_length;
    m_image_support =
        details.value().has_capability("vision") ? ImageSupport::supported : ImageSupport::unsupported;
    if (m_plan.use_tools && details.value().has_capability("tools") && !is_compaction()) {
      offer_tools();
    }
    m_system_prompt =
        build_system_prompt({m_context.services, m_run->identity().user_id, m_run->identity().thread_id,
                             m_plan.prompt, m_plan.cross_vude_memory, &m_run->cancel_signal()});
    if (m_run->cancel_requested()) {
      return cancelled_result();
    }
    if (is_compaction()) {
      m_run->append(stage_changed_event(stage::compaction));
      return compact(manual_compaction_reason, 0);
    }
    if (needs_automatic_compaction()) {
      m_run->append(stage_changed_event(stage::compaction));
      RunResult compaction = compact(automatic_compaction_reason, 1);
      if (compaction.status != run_status::completed) {
        return compaction;
      }
      m_compaction = compaction.compaction;
    }
    m_run->append(stage_changed_event(stage::running));
    return answer();
  }

  // Nothing once the chat was deleted: its row id may already name another chat.
  std::optional<std::vector<HistoryMessage>> read_history() {
    return m_context.services.database.read(
        [&](store::Connection& connection) -> std::optional<std::vector<HistoryMessage>> {
          if (!run_store::belongs_to_chat(connection, m_run->identity().run_id, m_plan.thread_ref)) {
            return std::nullopt;
          }
          return chat_access::history(connection, m_plan.thread_ref);
        });
  }

  bool needs_automatic_compaction() {
    if (!m_plan.auto_compact_long_chats || !m_context_window) {
      return false;
    }
    const auto history = read_history();
    if (!history) {
      return false;
    }
    const auto tokens = representation_tokens(m_system_prompt, represent_history(*history));
    return tokens > auto_compact_threshold(*m_context_window);
  }

  RunResult compact(const std::string& reason, std::size_t keep_latest) {
    CompactionJob job{m_plan.thread_ref, m_plan.model,    m_strategy,         m_context_window, reason,
                      keep_latest,       m_system_prompt, m_accepted_thinking};
    const CompactionOutcome outcome = compact_chat(m_context, *m_run, job);
    switch (outcome.kind) {
    case CompactionOutcome::Kind::failed:
      return failed_result(outcome.error);
    case CompactionOutcome::Kind::cancelled:
      return cancelled_result();
    case CompactionOutcome::Kind::nothing_to_fold:
      return {};
    case CompactionOutcome::Kind::compacted:
      break;
    }
    m_diagnostics.note_compaction(outcome.record.history_representation_tokens_before_compaction,
                                  outcome.record.history_representation_tokens_after_compaction);
    RunEvent event = {{"type", event_type::context_compacted},
                      {"payload", compaction_payload(outcome.record)}};
    m_run->append(std::move(event));
    RunResult result;
    result.compaction = outcome.record;
    return result;
  }

  void offer_tools() {
    std::vector<std::string> problems;
    m_tools = m_context.services.tools.enabled_tools(problems);
    for (const auto& problem : problems) {
      common::log_info("a tool server was left out of a run: " + problem);
    }
  }

  RunResult answer() {
    const auto history = read_history();
    if (!history) {
      return cancelled_result();
    }
    ollama::ChatRequest request;
    request.model = m_plan.model;
    request.messages = chat_messages_for(m_system_prompt, represent_history(*history), m_image_support);
    request.temperature = m_plan.temperature;
    request.think = think_setting_for(m_plan.reasoning_mode, m_strategy, m_accepted_thinking);
    const auto functions = tool_functions_for(m_tools);

    ollama::ChatCallbacks callbacks;
    callbacks.on_thinking = [this](std::string_view text) {
      m_diagnostics.note_first_output(Clock::now());
      m_thinking += text;
      m_run->append(thinking_token_event(text));
      stop_if_chat_was_deleted();
    };
    callbacks.on_content = [this](std::string_view text) {
      m_diagnostics.note_first_output(Clock::now());
      if (m_separate_next_text && !m_answer_text.empty()) {
        // The texts of the steps read as paragraphs, live as when stored.
        m_answer_text += "\n\n";
        m_run->append(token_event("\n\n"));
      }
      m_separate_next_text = false;
      m_answer_text += text;
      m_run->append(token_event(text));
      stop_if_chat_was_deleted();
    };
    ToolCallSetting setting{m_context, *m_run, m_plan.thread_ref, m_tools, [this] { return chat_is_gone(); }};
    nlohmann::json tool_calls = nlohmann::json::array();
    bool cancelled = false;
    for (int step = 1; !cancelled; ++step) {
      request.tools = step <= tool_step_limit ? functions : std::vector<ollama::ToolFunction>{};
      const auto streaming_started = Clock::now();
      const auto outcome = m_context.ollama.chat(request, callbacks, m_run->cancel_signal());
      if (!outcome.ok()) {
        return m_run->cancel_requested() ? cancelled_result() : failed_result(outcome.error().message);
      }
      m_diagnostics.note_generation(outcome.value(), streaming_started, Clock::now());
      cancelled = outcome.value().end == ollama::ChatEnd::cancelled;
      if (cancelled || request.tools.empty() || outcome.value().tool_calls.empty()) {
        break;
      }
      ollama::ChatMessage asked{"assistant", outcome.value().content, {}};
      asked.tool_calls = outcome.value().tool_calls;
      request.messages.push_back(std::move(asked));
      for (const auto& call : outcome.value().tool_calls) {
        auto handled = handle_tool_call(setting, call, step);
        m_diagnostics.note_tool_call(handled.duration_ms);
        ollama::ChatMessage answer{"tool", handled.record.value("result", std::string()), {}};
        answer.tool_name = call.name;
        request.messages.push_back(std::move(answer));
        tool_calls.push_back(std::move(handled.record));
        if (handled.stopped) {
          cancelled = true;
          break;
        }
      }
      m_separate_next_text = true;
    }

    RunResult result;
    result.compaction = m_compaction;
    if (cancelled) {
      result.status = run_status::cancelled;
    }
    // A cancelled run keeps what was said and done so far; an empty partial answer leaves no message.
    if (!cancelled || !m_answer_text.empty() || !m_thinking.empty() || !tool_calls.empty()) {
      NewMessage message{"assistant",  m_answer_text, std::nullopt, m_run->identity().run_id,
                         std::nullopt, nullptr,       std::nullopt};
      if (!m_thinking.empty()) {
        message.thinking = m_thinking;
      }
      if (!tool_calls.empty()) {
        message.tool_calls = std::move(tool_calls);
      }
      result.answer = std::move(message);
    }
    return result;
  }

  bool chat_is_gone() {
    const bool still_there = m_context.services.database.read([&](store::Connection& connection) {
      return run_store::belongs_to_chat(connection, m_run->identity().run_id, m_plan.thread_ref);
    });
    if (!still_there) {
      m_run->request_cancel(stage_changed_event(stage::stopping));
    }
    return !still_there;
  }

  // Deleting a chat (or its profile, or everything) while it is being answered
  // stops the answer, so Ollama is free for the next prompt instead of
  // finishing text nobody will see. Asked now and then, not on every token.
  void stop_if_chat_was_deleted() {
    const auto now = Clock::now();
    if (now < m_next_chat_check) {
      return;
    }
    m_next_chat_check = now + chat_check_interval;
    chat_is_gone();
  }

  RunEnding ending_for(const RunResult& result, const RunEvent& terminal) const {
    RunEnding ending;
    ending.status = result.status;
    if (result.status == run_status::failed) {
      ending.error = result.error;
    }
    ending.finished_at = common::now_iso8601_utc();
    auto events = m_run->all_events();
    events.push_back(terminal);
    ending.events = merge_text_events(events);
    ending.diagnostics = m_diagnostics.to_json(Clock::now());
    ending.detected_context_window = m_context_window;
    if (result.compaction) {
      ending.compacted_message_count = result.compaction->compacted_message_count;
      ending.thread_summary = result.compaction->thread_summary;
    }
    return ending;
  }

  // The outcome is stored before the terminal event goes out, so a reader that
  // refreshes the chat on "run_completed" finds the answer already there.
  void finish(const RunResult& result) {
    const RunEvent terminal =
        result.status == run_status::failed ? run_failed_event(result.error) : run_completed_event();
    const RunEnding ending = ending_for(result, terminal);
    const std::string& run_id = m_run->identity().run_id;
    try {
      const bool stored = m_context.services.database.write([&](store::Connection& connection) {
        // A deleted chat's id may already name another chat, even another profile's.
        if (!run_store::belongs_to_chat(connection, run_id, m_plan.thread_ref)) {
          return false;
        }
        if (result.answer) {
          chat_access::append_message(connection, m_plan.thread_ref, *result.answer);
        }
        run_store::finish(connection, run_id, ending);
        return true;
      });
      if (!stored) {
        common::log_info("a run ended after its chat was deleted; nothing of it was stored");
      }
    } catch (const std::exception& error) {
      // The readers still get their end.
      common::log_error(std::string("could not store the end of a run: ") + error.what());
    }
    // Free the chat before the readers learn of the end, so a prompt sent on
    // "run_completed" never meets the finished run as a busy chat.
    m_context.registry.remove(run_id);
    m_run->append(terminal);
  }

  RunsContext& m_context;
  std::shared_ptr<LiveRun> m_run;
  RunPlan m_plan;
  RunDiagnostics m_diagnostics;
  ReasoningStrategy m_strategy = ReasoningStrategy::none;
  std::optional<ollama::ThinkingValues> m_accepted_thinking;
  std::optional<std::int64_t> m_context_window;
  ImageSupport m_image_support = ImageSupport::unsupported;
  std::string m_system_prompt;
  std::optional<CompactionRecord> m_compaction;
  std::vector<service::ToolSpecification> m_tools;
  std::string m_answer_text;
  std::string m_thinking;
  bool m_separate_next_text = false;
  Clock::time_point m_next_chat_check = Clock::now() + chat_check_interval;
};

} // namespace

void work_on_run(RunsContext& context, const std::shared_ptr<LiveRun>& run, const RunPlan& plan) {
  RunWork(context, run, plan).execute();
}

} // namespace kavri::runs
