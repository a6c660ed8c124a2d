#include "runs_fixture.h"

#include "support/wait_until.h"

#include <chrono>

namespace kavri::contract_runs {
namespace {

// The fake asks for the calls written on `call:` lines of the prompt, in as
// many model turns in a row as `repeat:` says (see testing/fake-ollama).
std::string calls_prompt(const std::string& code, int repeat = 1) {
  return "call:run_code " + Json({{"language", "bash"}, {"code", code}}).dump() +
         "\nrepeat:" + std::to_string(repeat);
}

Events of_type(const Events& events, const std::string& type) {
  Events found;
  for (const auto& event : events) {
    if (event.value("type", "") == type) {
      found.push_back(event);
    }
  }
  return found;
}

// The tool loop against the fake Ollama, with the built-in "Run code" tool
// as the tool: it needs the runner's sandbox.
class ToolLoopInBubblewrapContractTest : public RunsContractTest {
protected:
  void SetUp() override {
    const Json status = get_json("/runner/status?language=bash");
    if (!status.value("available", false)) {
      GTEST_SKIP() << "the code runner cannot run bash here (" << status.value("reason", "") << ")";
    }
  }

  std::string start_tool_run(const std::string& thread_id, const std::string& prompt,
                             const std::string& model = "qwen3:8b") const {
    return start_run(thread_id, prompt, {{"use_tools", true}, {"vude_model", model}});
  }

  // Reads the stream until `count` calls were asked for (and, with
  // `and_started`, the last one runs); returns the last call's id.
  std::string wait_for_call(const std::string& run_id, std::size_t count, bool and_started = false) const {
    const auto stream = m_client.read_events("/vude/stream/" + run_id, [&](const Events& events) {
      return of_type(events, "tool_call_requested").size() >= count &&
             (!and_started || of_type(events, "tool_call_started").size() >= count);
    });
    const auto requested = of_type(stream.events, "tool_call_requested");
    EXPECT_GE(requested.size(), count) << stream.raw_text;
    return requested.size() >= count ? requested[count - 1].at("payload").value("call_id", "") : "";
  }

  test_support::HttpAnswer decide(const std::string& run_id, const std::string& call_id,
                                  const std::string& decision) const {
    return m_client.post("/runs/" + run_id + "/tool-calls/" + call_id + "/decision",
                         {{"decision", decision}});
  }
};

TEST_F(ToolLoopInBubblewrapContractTest, ApprovedCallsRunStepByStepAndAllowInChatHoldsForLaterRuns) {
  const std::string run_id = start_tool_run("tools", calls_prompt("echo from-the-sandbox", 2));

  const std::string first = wait_for_call(run_id, 1);
  EXPECT_EQ(decide(run_id, first, "maybe").status, 422);
  EXPECT_EQ(decide(run_id, "call-unknown", "allow_once").status, 404);
  const auto once = decide(run_id, first, "allow_once");
  ASSERT_EQ(once.status, 200) << once.body;
  EXPECT_EQ(once.json(), Json({{"call_id", first}, {"decision", "allow_once"}}));
  EXPECT_EQ(decide(run_id, first, "deny").status, 409) << "a call is decided once";

  // Allowed once only: the second step asks again.
  const std::string second = wait_for_call(run_id, 2);
  ASSERT_NE(second, first);
  ASSERT_EQ(decide(run_id, second, "allow_chat").status, 200);
  const auto stream = follow(run_id);
  ASSERT_TRUE(ends_with_terminal(stream.events)) << stream.raw_text;
  EXPECT_EQ(stream.events.back().at("type"), "run_completed");
  EXPECT_EQ(decide(run_id, second, "allow_once").status, 409) << "the run is over";

  const auto requested = of_type(stream.events, "tool_call_requested");
  ASSERT_EQ(requested.size(), 2u);
  const Json& payload = requested[0].at("payload");
  EXPECT_EQ(payload.at("server_id"), "built_in");
  EXPECT_EQ(payload.at("server_name"), "Kavri Vude");
  EXPECT_EQ(payload.at("tool_name"), "run_code");
  EXPECT_EQ(payload.at("tool_title"), "Run code");
  EXPECT_EQ(payload.at("step"), 1);
  EXPECT_EQ(payload.at("step_limit"), 8);
  EXPECT_EQ(payload.at("arguments").at("code"), "echo from-the-sandbox");
  const auto finished = of_type(stream.events, "tool_call_finished");
  ASSERT_EQ(finished.size(), 2u);
  for (const auto& event : finished) {
    EXPECT_EQ(event.at("payload").at("status"), "completed");
    EXPECT_EQ(event.at("payload").at("is_error"), false);
    EXPECT_NE(event.at("payload").at("result").get<std::string>().find("from-the-sandbox"),
              std::string::npos);
  }
  for (const char* stage : {"waiting_for_approval", "calling_tool"}) {
    EXPECT_NE(std::find(stream.events.begin(), stream.events.end(),
                        Json({{"type", "stage_changed"}, {"payload", {{"stage", stage}}}})),
              stream.events.end())
        << stage;
  }

  // Stored on the answer, replayed by the run record, counted in diagnostics.
  const Json messages = history("tools");
  ASSERT_EQ(messages.size(), 2u);
  const Json& answer = messages[1];
  EXPECT_EQ(answer.at("content").get<std::string>().rfind("Tool run_code answered: exit code: 0", 0), 0u)
      << answer.dump();
  ASSERT_EQ(answer.at("tool_calls").size(), 2u);
  EXPECT_EQ(answer.at("tool_calls")[0].at("decision"), "allow_once");
  EXPECT_EQ(answer.at("tool_calls")[1].at("decision"), "allow_chat");
  EXPECT_EQ(answer.at("tool_calls")[1].at("step"), 2);
  EXPECT_EQ(answer.at("tool_calls")[1].at("step_limit"), 8) << "a reloaded call still says \"of 8\"";
  const Json record = run_record(run_id);
  EXPECT_EQ(of_type(record.at("events").get<Events>(), "tool_call_finished").size(), 2u);
  EXPECT_EQ(record.at("diagnostics").at("tool_calls"), 2);
  EXPECT_TRUE(record.at("diagnostics").contains("tool_time_ms"));
  const Json threads = get_json(std::string("/threads?user_id=") + profile);
  ASSERT_FALSE(threads.empty());
  EXPECT_EQ(threads[0].at("use_tools"), true);

  // A later run of the chat (without repeating use_tools) runs the tool it
  // was allowed without asking, and the model is shown the earlier calls.
  const std::string later = start_run("tools", calls_prompt("echo again"));
  const auto later_stream = follow(later);
  ASSERT_TRUE(ends_with_terminal(later_stream.events)) << later_stream.raw_text;
  const auto decided = of_type(later_stream.events, "tool_call_decided");
  ASSERT_EQ(decided.size(), 1u);
  EXPECT_EQ(decided[0].at("payload").at("decision"), "allow_chat");
  EXPECT_EQ(decided[0].at("payload").at("automatic"), true);
  const Json last_request = m_fake.chat_requests().back();
  std::size_t tool_messages = 0;
  for (const auto& message : last_request.at("messages")) {
    tool_messages += message.value("role", "") == "tool" ? 1 : 0;
  }
  EXPECT_EQ(tool_messages, 3u) << "two calls of the first run, one of this run";
}

TEST_F(ToolLoopInBubblewrapContractTest, ADeniedCallRunsNothingAndTheModelIsTold) {
  const std::string run_id = start_tool_run("denied", calls_prompt("touch /tmp/never"));
  ASSERT_EQ(decide(run_id, wait_for_call(run_id, 1), "deny").status, 200);
  const auto stream = follow(run_id);
  ASSERT_TRUE(ends_with_terminal(stream.events)) << stream.raw_text;
  EXPECT_TRUE(of_type(stream.events, "tool_call_started").empty());
  const auto finished = of_type(stream.events, "tool_call_finished");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].at("payload").at("status"), "denied");
  EXPECT_EQ(text_of(stream.events, "token"), "Tool run_code answered: The person denied this tool call.");
  EXPECT_EQ(history("denied")[1].at("tool_calls")[0].at("decision"), "deny");
}

TEST_F(ToolLoopInBubblewrapContractTest, StopEndsACallWaitingForApprovalOrRunning) {
  using std::chrono::steady_clock;
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "while the tool runs" : "while waiting for approval");
    const std::string thread_id = running ? "stop-running" : "stop-waiting";
    const std::string run_id = start_tool_run(thread_id, calls_prompt("sleep 120"));
    const std::string call_id = wait_for_call(run_id, 1);
    if (running) {
      ASSERT_EQ(decide(run_id, call_id, "allow_once").status, 200);
      wait_for_call(run_id, 1, true);
    }
    const auto stop_sent = steady_clock::now();
    ASSERT_EQ(m_client.post("/runs/" + run_id + "/cancel").status, 200);
    const auto stream = follow(run_id);
    EXPECT_LT(steady_clock::now() - stop_sent, std::chrono::seconds(20)) << "the sleep is not waited for";
    ASSERT_TRUE(ends_with_terminal(stream.events)) << stream.raw_text;
    const auto finished = of_type(stream.events, "tool_call_finished");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].at("payload").at("status"), "cancelled");
    EXPECT_EQ(run_record(run_id).at("status"), "cancelled");
    EXPECT_EQ(history(thread_id)[1].at("tool_calls")[0].at("status"), "cancelled");
    EXPECT_EQ(decide(run_id, call_id, "allow_once").status, 409);
  }
}

TEST_F(ToolLoopInBubblewrapContractTest, DeletingTheChatWhileACallWaitsOrRunsEndsTheRun) {
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "while the tool runs" : "while waiting for approval");
    const std::string thread_id = running ? "deleted-running" : "deleted-waiting";
    const std::string run_id = start_tool_run(thread_id, calls_prompt("sleep 120"));
    const std::string call_id = wait_for_call(run_id, 1);
    if (running) {
      ASSERT_EQ(decide(run_id, call_id, "allow_once").status, 200);
      wait_for_call(run_id, 1, true);
    }
    ASSERT_EQ(m_client.post("/admin/reset/thread", {{"user_id", profile}, {"thread_id", thread_id}}).status,
              200);
    const auto stream = follow(run_id);
    ASSERT_TRUE(ends_with_terminal(stream.events)) << stream.raw_text;
    EXPECT_EQ(stream.events.back().at("type"), "run_completed");
    EXPECT_EQ(of_type(stream.events, "tool_call_started").size(), running ? 1u : 0u);
    EXPECT_EQ(of_type(stream.events, "tool_call_finished").at(0).at("payload").at("status"), "cancelled");
  }
}

TEST_F(ToolLoopInBubblewrapContractTest, AtTheStepLimitTheModelIsAskedOnceMoreWithoutTools) {
  const std::string run_id = start_tool_run("limit", calls_prompt("echo step", 20));
  ASSERT_EQ(decide(run_id, wait_for_call(run_id, 1), "allow_chat").status, 200);
  const auto stream = follow(run_id);
  ASSERT_TRUE(ends_with_terminal(stream.events)) << stream.raw_text;
  EXPECT_EQ(of_type(stream.events, "tool_call_finished").size(), 8u);
  const Json requests = m_fake.chat_requests();
  ASSERT_EQ(requests.size(), 9u);
  for (std::size_t index = 0; index < 8; ++index) {
    EXPECT_TRUE(requests[index].contains("tools")) << index;
  }
  EXPECT_FALSE(requests[8].contains("tools"));
  EXPECT_EQ(history("limit")[1].at("tool_calls").size(), 8u);
}

TEST_F(ToolLoopInBubblewrapContractTest, ExportKeepsTheCallsAndImportBringsThemBack) {
  const std::string run_id = start_tool_run("exported", calls_prompt("echo kept"));
  ASSERT_EQ(decide(run_id, wait_for_call(run_id, 1), "allow_once").status, 200);
  ASSERT_TRUE(ends_with_terminal(follow(run_id).events));
  const Json before = history("exported");

  const auto exported =
      m_client.get(std::string("/export?user_id=") + profile + "&thread_id=exported&format=json");
  ASSERT_EQ(exported.status, 200) << exported.body;
  const auto imported = m_client.send("POST", "/import?new_profile=copy", exported.body,
                                      {{"Content-Type", "application/json"}});
  ASSERT_LT(imported.status, 300) << imported.body;
  const Json after = get_json("/threads/exported/history?user_id=copy");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[1].at("tool_calls"), before[1].at("tool_calls"));
  const Json threads = get_json("/threads?user_id=copy");
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0].at("use_tools"), true);

  const auto markdown =
      m_client.get(std::string("/export?user_id=") + profile + "&thread_id=exported&format=markdown");
  ASSERT_EQ(markdown.status, 200);
  EXPECT_NE(markdown.body.find("Tool calls:\n\n- Run code (Kavri Vude): completed"), std::string::npos)
      << markdown.body;
}

// Needs no sandbox: nothing is called.
TEST_F(RunsContractTest, AModelWithoutToolsIsOfferedNoneWhateverTheChatSays) {
  m_fake.put_models({{{"name", "plain:1b"}}, {{"name", "qwen-tools:latest"}}});
  const Json details = get_json("/models").at("model_details");
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[0].at("supports_tools"), false);
  EXPECT_EQ(details[1].at("supports_tools"), true);

  run_to_end("plain", "call:run_code {}", {{"use_tools", true}, {"vude_model", "plain:1b"}});
  EXPECT_FALSE(m_fake.chat_requests().back().contains("tools"));
  EXPECT_EQ(history("plain")[1].at("content"), "Echo: call:run_code {}");
  EXPECT_FALSE(history("plain")[1].contains("tool_calls"));

  // A chat that did not ask for tools is offered none either.
  run_to_end("off", "hello", {{"vude_model", "qwen-tools:latest"}});
  EXPECT_FALSE(m_fake.chat_requests().back().contains("tools"));
}

} // namespace
} // namespace kavri::contract_runs
