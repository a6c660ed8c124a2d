#include "features/runs/run_diagnostics.h"

#include "features/runs/represented_history.h"

#include <cmath>

namespace kavri::runs {

namespace {

double milliseconds_between(RunDiagnostics::Clock::time_point from, RunDiagnostics::Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// The final record's counts under Ollama's names; durations in milliseconds
// like the rest of the diagnostics.
nlohmann::json ollama_report_of(const ollama::ChatOutcome& outcome) {
  nlohmann::json report = nlohmann::json::object();
  if (!outcome.done_reason.empty()) {
    report["done_reason"] = outcome.done_reason;
  }
  const auto put_count = [&](const char* name, const std::optional<std::int64_t>& count) {
    if (count) {
      report[name] = *count;
    }
  };
  const auto put_duration = [&](const char* name, const std::optional<std::int64_t>& nanoseconds) {
    if (nanoseconds) {
      report[name] = rounded(static_cast<double>(*nanoseconds) / 1e6, 1);
    }
  };
  put_count("prompt_eval_count", outcome.prompt_eval_count);
  put_count("eval_count", outcome.eval_count);
  put_duration("ollama_total_duration_ms", outcome.total_duration_ns);
  put_duration("load_duration_ms", outcome.load_duration_ns);
  put_duration("prompt_eval_duration_ms", outcome.prompt_eval_duration_ns);
  put_duration("eval_duration_ms", outcome.eval_duration_ns);
  return report;
}

} // namespace

void RunDiagnostics::note_first_output(Clock::time_point when) {
  if (!m_first_output) {
    m_first_output = when;
  }
}

void RunDiagnostics::note_generation(const ollama::ChatOutcome& outcome, Clock::time_point streaming_started,
                                     Clock::time_point streaming_ended) {
  // Ollama's own counts are exact; without them (a cancelled answer) the text
  // length and the wall clock give an estimate. A run that used tools answers
  // in several requests: the figures add up, tool time left out.
  const std::int64_t tokens =
      outcome.eval_count.value_or(estimate_tokens(outcome.content) + estimate_tokens(outcome.thinking));
  double seconds = 0.0;
  if (outcome.eval_duration_ns && *outcome.eval_duration_ns > 0) {
    seconds = static_cast<double>(*outcome.eval_duration_ns) / 1e9;
  } else {
    const auto from =
        m_first_output && *m_first_output > streaming_started ? *m_first_output : streaming_started;
    seconds = milliseconds_between(from, streaming_ended) / 1000.0;
  }
  m_output_tokens = m_output_tokens.value_or(0) + tokens;
  m_generation_seconds += seconds;
  if (m_generation_seconds > 0.0 && *m_output_tokens > 0) {
    m_tokens_per_second = static_cast<double>(*m_output_tokens) / m_generation_seconds;
  }
  m_ollama_report = ollama_report_of(outcome);
}

void RunDiagnostics::note_compaction(std::int64_t tokens_before, std::int64_t tokens_after) {
  m_compaction_gain += tokens_before - tokens_after;
  ++m_compaction_count;
}

void RunDiagnostics::note_tool_call(std::int64_t duration_ms) {
  ++m_tool_calls;
  m_tool_time_ms += duration_ms;
}

nlohmann::json RunDiagnostics::to_json(Clock::time_point finished) const {
  nlohmann::json diagnostics = {
      {"total_duration_ms", rounded(milliseconds_between(m_started, finished), 1)},
      {"compaction_events_count", m_compaction_count},
      {"compaction_gain_tokens_estimate", m_compaction_gain},
      {"tool_calls", m_tool_calls},
      {"tool_time_ms", m_tool_time_ms},
  };
  if (m_first_output) {
    diagnostics["first_token_latency_ms"] = rounded(milliseconds_between(m_started, *m_first_output), 1);
  }
  if (m_output_tokens) {
    diagnostics["output_tokens_estimate"] = *m_output_tokens;
  }
  if (m_tokens_per_second) {
    diagnostics["output_tokens_per_second_estimate"] = rounded(*m_tokens_per_second, 2);
  }
  diagnostics.update(m_ollama_report);
  return diagnostics;
}

} // namespace kavri::runs
