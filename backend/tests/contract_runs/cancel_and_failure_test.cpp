#include "runs_fixture.h"

#include "support/wait_until.h"

namespace kavri::contract_runs {
namespace {

TEST_F(RunsContractTest, CancelStopsTheRunPromptlyAndKeepsThePartialAnswer) {
#ifdef _WIN32
  // A prompt cancel leans on cancelling a request to Ollama, which shuts its socket down;
  // under Wine that leaves a WSAPoll already waiting on it asleep until its own
  // timeout (see OllamaClientTest.CancelAbortsAWaitingStreamAndKeepsThePartialAnswer).
  GTEST_SKIP() << "Wine does not wake a waiting WSAPoll when its socket is shut down";
#endif

  const std::string run_id = start_run("stopped", "[[tokens:6]][[hold_after:2]] go");
  const auto part = m_client.read_events(
      "/vude/stream/" + run_id, [](const Events& events) { return text_of(events, "token") == "t1 t2"; });
  ASSERT_EQ(text_of(part.events, "token"), "t1 t2");

  const auto cancelled = m_client.post("/runs/" + run_id + "/cancel");
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;

  // The fake would hold its answer for a minute; the stream ends long before.
  const auto stream = follow(run_id);
  m_fake.release_holds();
  ASSERT_TRUE(ends_with_terminal(stream.events)) << stream.raw_text;
  EXPECT_EQ(stream.events.back().at("type"), "run_completed");
  EXPECT_NE(std::find(stream.events.begin(), stream.events.end(),
                      Json({{"type", "stage_changed"}, {"payload", {{"stage", "stopping"}}}})),
            stream.events.end());

  EXPECT_EQ(run_record(run_id).at("status"), "cancelled");
  const Json messages = history("stopped");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].at("content"), "t1 t2");

  // Cancelling again changes nothing.
  const auto again = m_client.post("/runs/" + run_id + "/cancel");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.json().at("status"), "cancelled");
}

// An Ollama that accepts connections and never answers once held a cancel
// until its 10 s read timeout and then stored the run as failed; the model
// list waited as long.
TEST_F(RunsContractTest, ASilentOllamaHoldsUpNeitherACancelNorTheModelList) {
#ifdef _WIN32
  // A prompt cancel leans on cancelling a request to Ollama, which shuts its socket down;
  // under Wine that leaves a WSAPoll already waiting on it asleep until its own
  // timeout (see OllamaClientTest.CancelAbortsAWaitingStreamAndKeepsThePartialAnswer).
  GTEST_SKIP() << "Wine does not wake a waiting WSAPoll when its socket is shut down";
#endif

  using std::chrono::steady_clock;
  m_fake.put("/_fake/failure", {{"silent", true}});
  const std::string run_id = start_run("hung", "hello");
  ASSERT_TRUE(test_support::wait_until([&] {
    for (const auto& request : m_fake.requests()) {
      if (request.at("path") == "/api/show") {
        return true;
      }
    }
    return false;
  })) << "the run asks Ollama about its model first";

  const auto cancel_sent = steady_clock::now();
  ASSERT_EQ(m_client.post("/runs/" + run_id + "/cancel").status, 200);
  const auto stream = follow(run_id);
  const auto cancel_took = steady_clock::now() - cancel_sent;
  ASSERT_TRUE(ends_with_terminal(stream.events)) << stream.raw_text;
  EXPECT_EQ(run_record(run_id).at("status"), "cancelled");
  EXPECT_LT(cancel_took, std::chrono::seconds(5)) << "a cancel must not wait for Ollama's read timeout";

  const auto list_asked = steady_clock::now();
  const Json catalogue = get_json("/models");
  EXPECT_LT(steady_clock::now() - list_asked, std::chrono::seconds(8)) << "status reads take short timeouts";
  EXPECT_EQ(catalogue.at("ollama_online"), false);
  m_fake.release_holds();
}

TEST_F(RunsContractTest, OllamaFailuresFailTheRunWithOllamasMessageAndTheBackendStaysUp) {
  struct Case {
    std::string prompt;
    std::string error;
    std::string streamed_before;
  };
  const std::vector<Case> cases = {
      {"[[tokens:5]][[fail_after:2]][[error:CUDA out of memory]] go", "CUDA out of memory", "t1 t2"},
      {"[[status:500]][[error:llama runner process has terminated]] go",
       "llama runner process has terminated", ""},
      {"[[tokens:5]][[drop_after:1]] go", "Ollama stopped answering before the answer was complete.", "t1"},
  };
  for (std::size_t index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(cases[index].prompt);
    const std::string thread_id = "failing-" + std::to_string(index);
    const std::string run_id = start_run(thread_id, cases[index].prompt);
    const auto stream = follow(run_id);
    ASSERT_TRUE(ends_with_terminal(stream.events)) << stream.raw_text;
    EXPECT_EQ(stream.events.back(),
              Json({{"type", "run_failed"}, {"payload", {{"error", cases[index].error}}}}));
    EXPECT_EQ(text_of(stream.events, "token"), cases[index].streamed_before);

    const Json run = run_record(run_id);
    EXPECT_EQ(run.at("status"), "failed");
    EXPECT_EQ(run.at("error"), cases[index].error);
    // The prompt stays; a broken answer is not stored.
    EXPECT_EQ(history(thread_id).size(), 1u);
  }
  EXPECT_EQ(m_client.get("/status").status, 200);
}

TEST_F(RunsContractTest, AnUnknownModelFailsTheRunWithOllamasMessage) {
  const std::string run_id = start_run("no-model", "hi", {{"vude_model", "missing:7b"}});
  const auto stream = follow(run_id);
  ASSERT_TRUE(ends_with_terminal(stream.events));
  EXPECT_EQ(stream.events.back().at("payload").at("error"), "model 'missing:7b' not found");
}

TEST(RunsWithoutOllama, ARunFailsSayingOllamaIsNotReachable) {
  test_support::BackendProcess backend;
  const auto client = backend.client();
  ASSERT_EQ(client.post("/users", {{"user_id", "ada"}, {"password", nullptr}}).status / 100, 2);
  const auto started = client.post("/vude", {{"prompt", "hi"},
                                             {"user_id", "ada"},
                                             {"thread_id", "t"},
                                             {"vude_model", "qwen3:8b"},
                                             {"temperature", nullptr},
                                             {"reasoning_mode", "off"},
                                             {"attachments", Json::array()}});
  ASSERT_EQ(started.status, 200) << started.body;
  const auto stream = client.read_events("/vude/stream/" + started.json().at("run_id").get<std::string>(),
                                         [](const Events& events) { return ends_with_terminal(events); });
  ASSERT_TRUE(ends_with_terminal(stream.events)) << stream.raw_text;
  const std::string error = stream.events.back().at("payload").at("error");
  EXPECT_NE(error.find("Ollama is not reachable"), std::string::npos) << error;
  EXPECT_EQ(client.get("/status").status, 200);
}

TEST_F(RunsContractTest, AChatRunsOneRunAtATime) {
  const std::string run_id = start_run("busy", "[[tokens:3]][[hold_after:1]] go");
  ASSERT_EQ(text_of(read_until_answer(run_id, "t1"), "token"), "t1");
  const auto second = post_run("busy", "again");
  EXPECT_EQ(second.status, 409);
  EXPECT_FALSE(second.detail().empty());
  EXPECT_EQ(m_client.post("/threads/busy/compact", {{"user_id", profile}}).status, 409);
  // Another chat is not held up.
  EXPECT_EQ(post_run("other", "hello").status, 200);
  m_fake.release_holds();
  EXPECT_TRUE(ends_with_terminal(follow(run_id).events));
  EXPECT_EQ(post_run("busy", "again").status, 200);
}

TEST_F(RunsContractTest, DeletingAChatWhileItIsAnsweredStopsTheRunAndStoresNothingElsewhere) {
  // Two minutes of answer unless the backend stops it.
  const std::string run_id = start_run("doomed", "[[tokens:6000]][[delay:20]] go");
  const auto begun = m_client.read_events("/vude/stream/" + run_id, [](const Events& events) {
    return text_of(events, "token").starts_with("t1 t2");
  });
  ASSERT_TRUE(text_of(begun.events, "token").starts_with("t1 t2")) << begun.raw_text;
  ASSERT_EQ(m_client.post("/admin/reset/thread", {{"user_id", profile}, {"thread_id", "doomed"}}).status,
            200);

  // A chat created now may be given the deleted chat's row, even in another profile.
  ASSERT_EQ(m_client.post("/users", {{"user_id", "bob"}, {"password", nullptr}}).status / 100, 2);
  const std::string bobs_run = start_run("fresh", "hello", {{"user_id", "bob"}});
  ASSERT_TRUE(ends_with_terminal(follow(bobs_run).events));

  const auto stream = follow(run_id);
  ASSERT_TRUE(ends_with_terminal(stream.events)) << stream.raw_text;
  EXPECT_EQ(stream.events.back().at("type"), "run_completed");
  EXPECT_EQ(m_client.get("/runs/" + run_id).status, 404);

  const Json bobs_history = get_json("/threads/fresh/history?user_id=bob");
  ASSERT_EQ(bobs_history.size(), 2u) << bobs_history.dump();
  EXPECT_EQ(bobs_history[1].at("content"), "Echo: hello");
  EXPECT_EQ(post_run("doomed", "a new start").status, 200);
}

} // namespace
} // namespace kavri::contract_runs
