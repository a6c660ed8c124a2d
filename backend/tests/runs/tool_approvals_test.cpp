#include "features/runs/tool_approvals.h"

#include <gtest/gtest.h>

#include <future>

namespace kavri::runs {
namespace {

using namespace std::chrono_literals;

TEST(ToolApprovals, EachCallIsDecidedOnceAndOnlyWhileItWaits) {
  ToolApprovals approvals;
  EXPECT_EQ(approvals.decide("call-1", ToolDecision::allow_once), ToolApprovals::Answer::unknown_call);
  approvals.open("call-1");
  // A decision sent before the worker starts waiting is kept for it.
  EXPECT_EQ(approvals.decide("call-1", ToolDecision::deny), ToolApprovals::Answer::accepted);
  EXPECT_EQ(approvals.decide("call-1", ToolDecision::allow_once), ToolApprovals::Answer::already_decided);
  std::stop_source stop;
  EXPECT_EQ(approvals.wait("call-1", stop.get_token(), {}, 50ms), ToolDecision::deny);

  approvals.settle("call-2");
  EXPECT_EQ(approvals.decide("call-2", ToolDecision::allow_chat), ToolApprovals::Answer::already_decided)
      << "a call allowed earlier in the chat takes no decision";
}

TEST(ToolApprovals, AWaitEndsWithTheDecisionWithStopOrWhenTheChatIsGone) {
  {
    ToolApprovals approvals;
    approvals.open("call");
    std::stop_source stop;
    auto waiting =
        std::async(std::launch::async, [&] { return approvals.wait("call", stop.get_token(), {}, 10s); });
    EXPECT_EQ(approvals.decide("call", ToolDecision::allow_chat), ToolApprovals::Answer::accepted);
    EXPECT_EQ(waiting.get(), ToolDecision::allow_chat);
  }
  {
    ToolApprovals approvals;
    approvals.open("call");
    std::stop_source stop;
    auto waiting =
        std::async(std::launch::async, [&] { return approvals.wait("call", stop.get_token(), {}, 10min); });
    stop.request_stop();
    EXPECT_EQ(waiting.get(), std::nullopt) << "Stop does not wait for the check interval";
    EXPECT_EQ(approvals.decide("call", ToolDecision::allow_once), ToolApprovals::Answer::already_decided);
  }
  {
    ToolApprovals approvals;
    approvals.open("call");
    int checks = 0;
    const auto gone_on_third_check = [&] { return ++checks == 3; };
    EXPECT_EQ(approvals.wait("call", std::stop_source().get_token(), gone_on_third_check, 1ms), std::nullopt);
    EXPECT_EQ(checks, 3);
  }
}

TEST(ToolApprovals, DecisionWordsAreTheThreeOfTheInterface) {
  for (const auto decision : {ToolDecision::allow_once, ToolDecision::allow_chat, ToolDecision::deny}) {
    EXPECT_EQ(tool_decision_from(tool_decision_name(decision)), decision);
  }
  EXPECT_EQ(tool_decision_from("allow"), std::nullopt);
  EXPECT_EQ(tool_decision_from(""), std::nullopt);
}

} // namespace
} // namespace kavri::runs
