#pragma once

#include "ollama/ollama_types.h"

#include <chrono>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace kavri::runs {

// Gathers a run's metrics while it works; all figures are estimates for display.
class RunDiagnostics {
public:
  using Clock = std::chrono::steady_clock;

  explicit RunDiagnostics(Clock::time_point started) : m_started(started) {}

  void note_first_output(Clock::time_point when);
  void note_generation(const ollama::ChatOutcome& outcome, Clock::time_point streaming_started,
                       Clock::time_point streaming_ended);
  void note_compaction(std::int64_t tokens_before, std::int64_t tokens_after);
  // A tool call the model asked for, whether it ran or not; `duration_ms` is its run time.
  void note_tool_call(std::int64_t duration_ms);

  nlohmann::json to_json(Clock::time_point finished) const;

private:
  Clock::time_point m_started;
  std::optional<Clock::time_point> m_first_output;
  std::optional<std::int64_t> m_output_tokens;
  std::optional<double> m_tokens_per_second;
  double m_generation_seconds = 0.0;
  // Ollama's own report from the answer's final record, kept as it came.
  nlohmann::json m_ollama_report = nlohmann::json::object();
  std::int64_t m_compaction_gain = 0;
  std::int64_t m_compaction_count = 0;
  std::int64_t m_tool_calls = 0;
  std::int64_t m_tool_time_ms = 0;
};

} // namespace kavri::runs
