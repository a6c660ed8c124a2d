#include "features/runs/compaction.h"
#include "features/runs/live_run.h"
#include "features/runs/reasoning.h"
#include "features/runs/represented_history.h"
#include "features/runs/run_event.h"
#include "features/runs/run_request.h"
#include "features/runs/stored_run.h"

#include <gtest/gtest.h>

#include <thread>

namespace kavri::runs {
namespace {

HistoryMessage turn(const std::string& role, const std::string& content) {
  return {role, content, std::nullopt, nullptr, std::nullopt, std::nullopt};
}

HistoryMessage marker(const std::string& summary, std::int64_t folded) {
  return {"system", "compacted", compaction_marker_kind, nullptr, summary, folded};
}

TEST(RepresentedHistory, ShowsTheLatestSummaryAndTheTurnsAfterWhatItFolded) {
  const std::vector<HistoryMessage> history = {
      turn("user", "q1"),      turn("assistant", "a1"),     marker("first summary", 2), turn("user", "q2"),
      turn("assistant", "a2"), marker("second summary", 4), turn("user", "q3"),
  };
  const auto represented = represent_history(history);
  EXPECT_EQ(represented.summary, "second summary");
  EXPECT_EQ(represented.compacted_message_count, 4);
  ASSERT_EQ(represented.turns.size(), 1u);
  EXPECT_EQ(represented.turns[0].content, "q3");
}

TEST(RepresentedHistory, MarkersAndNotesAreNotCountedAsFoldedMessages) {
  // A branch keeps a marker that folded two messages, then the conversation goes on.
  HistoryMessage note = turn("system", "a note");
  note.kind = "note";
  const std::vector<HistoryMessage> history = {turn("user", "q1"), note, turn("assistant", "a1"),
                                               marker("summary", 2), turn("user", "q2")};
  const auto plan = plan_compaction(history, 1);
  ASSERT_FALSE(plan.has_value()) << "only the kept prompt is unfolded";
  const auto manual = plan_compaction(history, 0);
  ASSERT_TRUE(manual.has_value());
  EXPECT_EQ(manual->previous_summary, "summary");
  EXPECT_EQ(manual->previous_compacted_count, 2);
  ASSERT_EQ(manual->to_fold.size(), 1u);
  EXPECT_EQ(manual->to_fold[0].content, "q2");
}

TEST(RunEvents, StoredEventsJoinNeighbouringTextButKeepOrder) {
  const std::vector<RunEvent> events = {stage_changed_event("running"),
                                        thinking_token_event("a"),
                                        thinking_token_event("b"),
                                        token_event("x"),
                                        token_event("y"),
                                        thinking_token_event("c"),
                                        run_completed_event()};
  const auto merged = merge_text_events(events);
  ASSERT_EQ(merged.size(), 5u);
  EXPECT_EQ(merged[1], thinking_token_event("ab"));
  EXPECT_EQ(merged[2], token_event("xy"));
  EXPECT_EQ(merged[3], thinking_token_event("c"));
  EXPECT_TRUE(is_terminal(merged[4]));
}

TEST(Reasoning, ThinkFollowsTheModelsStrategy) {
  using Kind = ollama::ThinkSetting::Kind;
  struct Case {
    std::string mode;
    ReasoningStrategy strategy;
    Kind kind;
    std::string level;
  };
  const std::vector<Case> cases = {
      {"off", ReasoningStrategy::boolean, Kind::off, ""},
      {"high", ReasoningStrategy::boolean, Kind::on, ""},
      {"on", ReasoningStrategy::levels, Kind::level, "medium"},
      {"low", ReasoningStrategy::levels, Kind::level, "low"},
      // A model with levels reasons whatever `think` says; false would only
      // claim an off switch it does not have, so its own default stays.
      {"off", ReasoningStrategy::levels, Kind::left_out, ""},
      {"on", ReasoningStrategy::none, Kind::left_out, ""},
  };
  for (const auto& test_case : cases) {
    const auto think = think_setting_for(test_case.mode, test_case.strategy);
    EXPECT_EQ(think.kind, test_case.kind) << test_case.mode;
    EXPECT_EQ(think.level, test_case.level) << test_case.mode;
  }
  // Without listed values (older servers) the family decides.
  ollama::ModelDetails thinking;
  thinking.capabilities = {"completion", "thinking"};
  EXPECT_EQ(reasoning_strategy_of("gpt-oss:120b", thinking), ReasoningStrategy::levels);
  EXPECT_EQ(reasoning_strategy_of("deepseek-r1:8b", thinking), ReasoningStrategy::boolean);
  EXPECT_EQ(reasoning_strategy_of("gpt-oss:20b", ollama::ModelDetails{}), ReasoningStrategy::none);
}

TEST(Reasoning, ListedThinkValuesDecideTheStrategyAndWhatIsSent) {
  using Kind = ollama::ThinkSetting::Kind;
  ollama::ThinkingValues levels;
  levels.levels = {"low", "high"};
  levels.default_value = ollama::ThinkSetting{Kind::level, "high"};
  ollama::ThinkingValues levels_without_default;
  levels_without_default.levels = {"low", "medium", "high"};
  ollama::ThinkingValues levels_and_false = levels;
  levels_and_false.takes_false = true;
  ollama::ThinkingValues on_off;
  on_off.takes_true = on_off.takes_false = true;
  ollama::ThinkingValues only_on;
  only_on.takes_true = true;
  ollama::ThinkingValues only_off;
  only_off.takes_false = true;

  const auto details_with = [](const ollama::ThinkingValues& values) {
    ollama::ModelDetails details;
    details.capabilities = {"completion", "thinking"};
    // A family that would suggest the other strategy: the listed values win.
    details.family = values.levels.empty() ? "gptoss" : "qwen3";
    details.thinking = values;
    return details;
  };
  EXPECT_EQ(reasoning_strategy_of("m", details_with(levels)), ReasoningStrategy::levels);
  EXPECT_EQ(reasoning_strategy_of("gpt-oss:20b", details_with(on_off)), ReasoningStrategy::boolean);
  EXPECT_EQ(reasoning_strategy_of("m", details_with(only_on)), ReasoningStrategy::boolean);
  EXPECT_EQ(reasoning_strategy_of("m", details_with(only_off)), ReasoningStrategy::none);
  ollama::ModelDetails unreported = details_with(on_off);
  unreported.capabilities = {"completion"};
  EXPECT_EQ(reasoning_strategy_of("m", unreported), ReasoningStrategy::none);

  struct Case {
    std::string mode;
    ReasoningStrategy strategy;
    const ollama::ThinkingValues* accepted;
    ollama::ThinkSetting expected;
  };
  const std::vector<Case> cases = {
      {"low", ReasoningStrategy::levels, &levels, {Kind::level, "low"}},
      {"medium", ReasoningStrategy::levels, &levels, {Kind::level, "high"}},
      {"off", ReasoningStrategy::levels, &levels, {Kind::left_out, ""}},
      {"off", ReasoningStrategy::levels, &levels_and_false, {Kind::left_out, ""}},
      {"on", ReasoningStrategy::levels, &levels_without_default, {Kind::level, "medium"}},
      {"off", ReasoningStrategy::boolean, &on_off, {Kind::off, ""}},
      {"high", ReasoningStrategy::boolean, &on_off, {Kind::on, ""}},
      {"off", ReasoningStrategy::boolean, &only_on, {Kind::left_out, ""}},
      {"on", ReasoningStrategy::none, &only_off, {Kind::left_out, ""}},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(think_setting_for(test_case.mode, test_case.strategy, *test_case.accepted), test_case.expected)
        << test_case.mode << " " << reasoning_strategy_name(test_case.strategy);
  }
}

TEST(ChatTitles, AreTheFirstLineOfThePromptCutAtAWordWithinSixtyCharacters) {
  EXPECT_EQ(title_from_prompt("  Plan a trip\nwith details"), "Plan a trip");
  const std::string long_prompt =
      "Explain how the garbage collector in this runtime decides when to run a full collection cycle";
  const std::string title = title_from_prompt(long_prompt);
  EXPECT_EQ(title, "Explain how the garbage collector in this runtime decides…");
  // Cutting never splits a multi-byte character.
  const std::string accented(70, 'a');
  EXPECT_EQ(title_from_prompt(std::string(59, 'a') + "ééé"), std::string(59, 'a') + "é…");
  EXPECT_EQ(title_from_prompt(accented), std::string(60, 'a') + "…");
}

TEST(LiveRun, ReadersWaitForNewEventsAndSeeTheEndOnce) {
  LiveRun run({"run-1", "ada", "chat", "vude"});
  run.append(stage_changed_event("queued"));
  std::thread worker([&] {
    run.append(token_event("hi"));
    run.append(run_completed_event());
    run.append(token_event("after the end"));
  });
  std::vector<RunEvent> seen;
  bool finished = false;
  while (!finished) {
    auto batch = run.events_from(seen.size(), std::chrono::seconds(20));
    seen.insert(seen.end(), batch.events.begin(), batch.events.end());
    finished = batch.finished;
  }
  worker.join();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(is_terminal(seen.back()));
  EXPECT_EQ(run.all_events().size(), 3u);
}

TEST(LiveRun, ACancelAnnouncesStoppingOnceAndNotAfterTheEnd) {
  LiveRun run({"run-1", "ada", "chat", "vude"});
  EXPECT_TRUE(run.request_cancel(stage_changed_event("stopping")));
  EXPECT_TRUE(run.cancel_signal().is_cancelled());
  EXPECT_FALSE(run.request_cancel(stage_changed_event("stopping")));
  run.append(run_completed_event());
  LiveRun ended({"run-2", "ada", "chat", "vude"});
  ended.append(run_completed_event());
  EXPECT_FALSE(ended.request_cancel(stage_changed_event("stopping")));
  EXPECT_EQ(ended.all_events().size(), 1u);
  EXPECT_EQ(run.all_events().size(), 2u);
}

} // namespace
// The window between a run's stored end and its chat being free.
TEST(StoredRuns, ARunItsWorkerStillHoldsReadsAsUnderWay) {
  const struct {
    const char* stored;
    bool cancel_requested;
    const char* shown;
  } cases[] = {
      {run_status::queued, false, run_status::queued},
      {run_status::running, false, run_status::running},
      {run_status::cancelling, true, run_status::cancelling},
      {run_status::completed, false, run_status::running},
      {run_status::failed, false, run_status::running},
      {run_status::cancelled, true, run_status::cancelling},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(status_while_live(test_case.stored, test_case.cancel_requested), test_case.shown)
        << test_case.stored;
  }
}

} // namespace kavri::runs
