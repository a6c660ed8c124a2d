#include "ollama/ollama_client.h"
#include "ollama/ollama_json.h"
#include "support/fake_ollama.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

namespace kavri::ollama {
namespace {

using test_support::FakeOllama;

ChatRequest user_prompt(const std::string& model, const std::string& prompt) {
  ChatRequest request;
  request.model = model;
  request.messages.push_back({"user", prompt, {}});
  return request;
}

struct CollectedText {
  std::string thinking;
  std::string content;
  std::vector<std::string> order;
  ChatCallbacks callbacks() {
    return {[this](std::string_view text) {
              thinking += text;
              order.push_back("thinking");
            },
            [this](std::string_view text) {
              content += text;
              order.push_back("content");
            }};
  }
};

class OllamaClientTest : public ::testing::Test {
protected:
  FakeOllama m_fake;
  OllamaClient m_client{m_fake.base_url()};
};

TEST_F(OllamaClientTest, ListsModelsAndReadsTheirDetails) {
  const auto models = m_client.list_models();
  ASSERT_TRUE(models.ok()) << models.error().message;
  std::vector<std::string> names;
  for (const auto& model : models.value()) {
    names.push_back(model.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"gpt-oss:20b", "qwen3:8b", "gemma3:4b", "tiny-context:1b",
                                             "nomic-embed-text:latest"}));
  EXPECT_EQ(models.value().front().family, "gptoss");

  const auto details = m_client.show_model("qwen3:8b");
  ASSERT_TRUE(details.ok()) << details.error().message;
  EXPECT_TRUE(details.value().has_capability("thinking"));
  EXPECT_FALSE(details.value().has_capability("vision"));
  EXPECT_EQ(details.value().family, "qwen3");
  EXPECT_EQ(details.value().context_length, 40960);

  // The "thinking" object of /api/show: true/false for qwen3, named levels for gpt-oss.
  ASSERT_TRUE(details.value().thinking.has_value());
  EXPECT_TRUE(details.value().thinking->takes_true);
  EXPECT_TRUE(details.value().thinking->takes_false);
  EXPECT_TRUE(details.value().thinking->levels.empty());
  EXPECT_EQ(details.value().thinking->default_value, (ThinkSetting{ThinkSetting::Kind::on, ""}));

  const auto levels = m_client.show_model("gpt-oss:20b");
  ASSERT_TRUE(levels.ok()) << levels.error().message;
  ASSERT_TRUE(levels.value().thinking.has_value());
  EXPECT_EQ(levels.value().thinking->levels, (std::vector<std::string>{"low", "medium", "high"}));
  EXPECT_FALSE(levels.value().thinking->takes_false);
  EXPECT_EQ(levels.value().thinking->default_value, (ThinkSetting{ThinkSetting::Kind::level, "medium"}));
  EXPECT_EQ(levels.value().context_length, 131072);

  const auto vision = m_client.show_model("gemma3:4b");
  ASSERT_TRUE(vision.ok()) << vision.error().message;
  EXPECT_TRUE(vision.value().has_capability("vision"));
  EXPECT_FALSE(vision.value().thinking.has_value());

  const auto missing = m_client.show_model("no-such-model");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().status, 404);
  EXPECT_EQ(missing.error().message, "model 'no-such-model' not found");
}

TEST_F(OllamaClientTest, StreamsThinkingBeforeContentAndReadsTheFinalCounts) {
  auto request = user_prompt("qwen3:8b", "[[tokens:4]][[think:Let me see]] go");
  request.think.kind = ThinkSetting::Kind::on;
  CollectedText text;
  CancelSignal cancel;

  const auto outcome = m_client.chat(request, text.callbacks(), cancel);

  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  EXPECT_EQ(text.thinking, "Let me see");
  EXPECT_EQ(text.content, "t1 t2 t3 t4");
  EXPECT_EQ(text.order, (std::vector<std::string>{"thinking", "thinking", "thinking", "content", "content",
                                                  "content", "content"}));
  EXPECT_EQ(outcome.value().end, ChatEnd::completed);
  EXPECT_EQ(outcome.value().content, "t1 t2 t3 t4");
  // The final record, as the chat documentation shows it.
  EXPECT_EQ(outcome.value().done_reason, "stop");
  EXPECT_EQ(outcome.value().eval_count, 4);
  EXPECT_EQ(outcome.value().eval_duration_ns, 4000000);
  EXPECT_EQ(outcome.value().load_duration_ns, 1000000);
  EXPECT_EQ(outcome.value().prompt_eval_duration_ns, 1000000);
  EXPECT_EQ(outcome.value().total_duration_ns, 6000000);
  EXPECT_TRUE(outcome.value().prompt_eval_count.has_value());
}

TEST_F(OllamaClientTest, SendsHistoryImagesTemperatureAndThinkAsOllamaExpects) {
  ChatRequest request;
  request.model = "gemma3:4b";
  request.messages = {{"system", "Be brief.", {}},
                      {"user", "first", {}},
                      {"assistant", "Echo: first", {}},
                      {"user", "look", {"aGVsbG8="}}};
  request.temperature = 0.3;
  CollectedText text;
  CancelSignal cancel;

  const auto outcome = m_client.chat(request, text.callbacks(), cancel);

  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  EXPECT_EQ(outcome.value().content, "Echo: look [images: 1]");
  const auto body = m_fake.requests().back().at("body");
  EXPECT_EQ(body.at("messages").size(), 4u);
  EXPECT_EQ(body.at("messages")[3].at("images"), nlohmann::json::array({"aGVsbG8="}));
  EXPECT_FALSE(body.at("messages")[1].contains("images"));
  EXPECT_DOUBLE_EQ(body.at("options").at("temperature").get<double>(), 0.3);
  EXPECT_FALSE(body.contains("think"));
}

TEST(OllamaChatBody, WritesThinkAndTemperatureOnlyWhenChosen) {
  struct Case {
    ThinkSetting think;
    std::optional<double> temperature;
    nlohmann::json expected_think;
    bool has_options;
  };
  const std::vector<Case> cases = {
      {{ThinkSetting::Kind::left_out, ""}, std::nullopt, nullptr, false},
      {{ThinkSetting::Kind::off, ""}, 0.0, false, true},
      {{ThinkSetting::Kind::on, ""}, std::nullopt, true, false},
      {{ThinkSetting::Kind::level, "high"}, 1.5, "high", true},
  };
  for (const auto& test_case : cases) {
    ChatRequest request = user_prompt("m", "hi");
    request.think = test_case.think;
    request.temperature = test_case.temperature;
    const auto body = chat_request_body(request);
    if (test_case.expected_think.is_null()) {
      EXPECT_FALSE(body.contains("think"));
    } else {
      EXPECT_EQ(body.at("think"), test_case.expected_think);
    }
    EXPECT_EQ(body.contains("options"), test_case.has_options);
    EXPECT_EQ(body.at("stream"), true);
  }
}

TEST_F(OllamaClientTest, ReportsOllamasOwnMessageForEveryKindOfFailure) {
  struct Case {
    std::string model;
    std::string prompt;
    int status;
    std::string message;
    std::string content_before_failure;
  };
  const std::vector<Case> cases = {
      {"qwen3:8b", "[[status:500]][[error:model crashed]] x", 500, "model crashed", ""},
      {"qwen3:8b", "[[tokens:5]][[fail_after:2]][[error:out of memory]]", 200, "out of memory", "t1 t2"},
      {"qwen3:8b", "[[tokens:5]][[drop_after:2]]", 200,
       "Ollama stopped answering before the answer was complete.", "t1 t2"},
      {"nomic-embed-text:latest", "hi", 400, "\"nomic-embed-text:latest\" does not support chat", ""},
      {"missing:1b", "hi", 404, "model \"missing:1b\" not found, try pulling it first", ""},
      {"tiny-context:1b", "hi", 400, "\"tiny-context:1b\" does not support thinking", ""},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.prompt);
    CollectedText text;
    CancelSignal cancel;
    auto request = user_prompt(test_case.model, test_case.prompt);
    request.think.kind = ThinkSetting::Kind::on;
    const auto outcome = m_client.chat(request, text.callbacks(), cancel);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().status, test_case.status);
    EXPECT_EQ(outcome.error().message, test_case.message);
    EXPECT_EQ(text.content, test_case.content_before_failure);
  }
}

TEST(OllamaClientUnreachable, SaysWhereOllamaWasExpected) {
  // Port 9 (discard) is never served on these machines.
  OllamaClient client("http://127.0.0.1:9", {std::chrono::milliseconds(1000)});
  const auto version = client.version();
  ASSERT_FALSE(version.ok());
  EXPECT_EQ(version.error().status, 0);
  EXPECT_NE(version.error().message.find("http://127.0.0.1:9"), std::string::npos);

  CancelSignal cancel;
  const auto chat = client.chat(user_prompt("qwen3:8b", "hi"), {}, cancel);
  ASSERT_FALSE(chat.ok());
  EXPECT_NE(chat.error().message.find("not reachable"), std::string::npos);
}

TEST_F(OllamaClientTest, AnAddressWithAPathPutsThePathBeforeEveryApiPath) {
  // A trailing slash changes nothing; a path is where a proxy serves the API,
  // so the fake, which serves it at the root, answers its own 404 there.
  OllamaClient slash(m_fake.base_url() + "/");
  EXPECT_TRUE(slash.version().ok());

  OllamaClient proxied(m_fake.base_url() + "/ollama");
  const auto version = proxied.version();
  ASSERT_FALSE(version.ok());
  EXPECT_EQ(version.error().status, 404);
  EXPECT_EQ(version.error().message, "not found");
}

TEST_F(OllamaClientTest, AnHttpsAddressSpeaksTls) {
  // The fake speaks plain HTTP, so a TLS handshake with it must fail; that it
  // fails as TLS shows https addresses are taken, not refused or sent as http.
  std::string address = m_fake.base_url();
  address.replace(0, std::string("http").size(), "https");
  // A build without TLS must say so in the same place, for a plain request and
  // for a streamed one alike.
  OllamaClient client(address, {std::chrono::milliseconds(3000)});
  const auto version = client.version();
  ASSERT_FALSE(version.ok());
  EXPECT_EQ(version.error().status, 0);
  EXPECT_NE(version.error().message.find("TLS"), std::string::npos) << version.error().message;
  CancelSignal cancel;
  const auto chat = client.chat(user_prompt("qwen3:8b", "hi"), {}, cancel);
  ASSERT_FALSE(chat.ok());
  EXPECT_EQ(chat.error().status, 0);
  EXPECT_NE(chat.error().message.find("TLS"), std::string::npos) << chat.error().message;
}

TEST_F(OllamaClientTest, CancelAbortsAWaitingStreamAndKeepsThePartialAnswer) {
#ifdef _WIN32
  // The transport's stop shuts the socket down, and under Wine that leaves a
  // WSAPoll already waiting on it asleep until its own timeout (a small program
  // showed it: closesocket wakes the poll, shutdown does not). Until this runs
  // on Windows itself, the case is left out there; a cancel still ends the
  // stream at the next piece Ollama sends.
  GTEST_SKIP() << "Wine does not wake a waiting WSAPoll when its socket is shut down";
#endif
  std::mutex mutex;
  std::condition_variable progressed;
  std::string content;
  ChatCallbacks callbacks;
  callbacks.on_content = [&](std::string_view text) {
    std::lock_guard lock(mutex);
    content += text;
    progressed.notify_all();
  };
  CancelSignal cancel;
  auto chat = std::async(std::launch::async, [&] {
    return m_client.chat(user_prompt("qwen3:8b", "[[tokens:6]][[hold_after:2]]"), callbacks, cancel);
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(progressed.wait_for(lock, std::chrono::seconds(30), [&] { return content == "t1 t2"; }));
  }

  cancel.cancel();

  // The fake holds its stream for a minute; returning well before that shows
  // the blocked read was interrupted rather than waited out.
  ASSERT_EQ(chat.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto outcome = chat.get();
  m_fake.release_holds();
  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  EXPECT_EQ(outcome.value().end, ChatEnd::cancelled);
  EXPECT_EQ(outcome.value().content, "t1 t2");
}

TEST_F(OllamaClientTest, CancelBeforeTheRequestSendsNothingToWaitFor) {
  CancelSignal cancel;
  cancel.cancel();
  const auto outcome = m_client.chat(user_prompt("qwen3:8b", "[[hold_after:0]] hi"), {}, cancel);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.value().end, ChatEnd::cancelled);
  EXPECT_EQ(outcome.value().content, "");
}

TEST_F(OllamaClientTest, EmbedsEveryInputDeterministically) {
  const auto first = m_client.embed("nomic-embed-text", {"alpha", "beta", "alpha"});
  ASSERT_TRUE(first.ok()) << first.error().message;
  ASSERT_EQ(first.value().size(), 3u);
  EXPECT_EQ(first.value()[0].size(), 16u);
  EXPECT_EQ(first.value()[0], first.value()[2]);
  EXPECT_NE(first.value()[0], first.value()[1]);

  const auto missing = m_client.embed("missing", {"alpha"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().status, 404);
}

} // namespace
} // namespace kavri::ollama
