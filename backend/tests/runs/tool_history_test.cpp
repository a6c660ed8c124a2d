#include "features/runs/chat_prompt.h"

#include <gtest/gtest.h>

namespace kavri::runs {
namespace {

nlohmann::json stored_call(int step, const std::string& tool_name, const std::string& result) {
  return {{"call_id", "call-" + tool_name}, {"step", step},     {"tool_name", tool_name},
          {"arguments", {{"n", step}}},     {"result", result}, {"status", "completed"}};
}

// An answer that called two tools in its first step and one in its second is
// shown to the model again as it happened: each step's calls, their results,
// then the answer.
TEST(ToolHistory, LaterTurnsRepeatEachStepsCallsAndResultsBeforeTheAnswer) {
  RepresentedHistory history;
  HistoryMessage question{"user", "what is there?", std::nullopt, nullptr, std::nullopt, std::nullopt};
  HistoryMessage answer{"assistant", "Two files.", std::nullopt, nullptr, std::nullopt, std::nullopt};
  answer.tool_calls = nlohmann::json::array(
      {stored_call(1, "list", "a b"), stored_call(1, "stat", "2 files"), stored_call(2, "read", "denied")});
  history.turns = {question, answer};

  const auto messages = chat_messages_for("system", history, ImageSupport::unsupported);
  std::vector<std::string> shape;
  for (const auto& message : messages) {
    std::string entry = message.role;
    for (const auto& call : message.tool_calls) {
      entry += " call:" + call.name;
    }
    if (!message.tool_name.empty()) {
      entry += " for:" + message.tool_name + " " + message.content;
    }
    shape.push_back(entry);
  }
  EXPECT_EQ(shape, (std::vector<std::string>{"system", "user", "assistant call:list call:stat",
                                             "tool for:list a b", "tool for:stat 2 files",
                                             "assistant call:read", "tool for:read denied", "assistant"}));
  EXPECT_EQ(messages[2].tool_calls[0].arguments, nlohmann::json({{"n", 1}}));
  EXPECT_EQ(messages.back().content, "Two files.");
  HistoryMessage without_calls = answer;
  without_calls.tool_calls = nullptr;
  EXPECT_GT(representation_tokens("system", history),
            representation_tokens("system", RepresentedHistory{"", 0, {question, without_calls}}))
      << "the results count towards the context";
}

} // namespace
} // namespace kavri::runs
