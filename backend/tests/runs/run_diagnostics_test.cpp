#include "features/runs/run_diagnostics.h"

#include <gtest/gtest.h>

namespace kavri::runs {
namespace {

ollama::ChatOutcome step_outcome(std::int64_t tokens, std::int64_t eval_milliseconds) {
  ollama::ChatOutcome outcome;
  outcome.eval_count = tokens;
  outcome.eval_duration_ns = eval_milliseconds * 1000000;
  return outcome;
}

// A run that used tools answers in several requests: the output figures are
// of all of them, and the time its tools took is counted apart.
TEST(RunDiagnostics, ARunOfSeveralStepsAddsUpItsOutputAndToolTime) {
  const auto start = RunDiagnostics::Clock::now();
  RunDiagnostics diagnostics(start);
  diagnostics.note_generation(step_outcome(10, 1000), start, start);
  diagnostics.note_tool_call(250);
  diagnostics.note_tool_call(0);
  diagnostics.note_generation(step_outcome(30, 1000), start, start);

  const auto figures = diagnostics.to_json(start);
  EXPECT_EQ(figures.at("output_tokens_estimate"), 40);
  EXPECT_DOUBLE_EQ(figures.at("output_tokens_per_second_estimate").get<double>(), 20.0);
  EXPECT_EQ(figures.at("tool_calls"), 2);
  EXPECT_EQ(figures.at("tool_time_ms"), 250);
}

} // namespace
} // namespace kavri::runs
