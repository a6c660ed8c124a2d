#include "ollama/ollama_json.h"

#include <gtest/gtest.h>

namespace kavri::ollama {
namespace {

TEST(OllamaToolCalls, StreamedCallsAreReadAndUnreadableEntriesSkipped) {
  const auto message = nlohmann::json::parse(R"({
    "role": "assistant", "content": "",
    "tool_calls": [
      {"function": {"name": "get_weather", "arguments": {"city": "Oslo"}}},
      {"function": {"name": "as_text", "arguments": "{\"n\": 2}"}},
      {"function": {"name": "no_arguments"}},
      {"function": {"arguments": {}}},
      {"type": "function"},
      "junk"
    ]})");
  const auto calls = tool_calls_from(message);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "get_weather");
  EXPECT_EQ(calls[0].arguments, nlohmann::json({{"city", "Oslo"}}));
  EXPECT_EQ(calls[1].arguments, nlohmann::json({{"n", 2}})) << "arguments sent as a JSON text";
  EXPECT_EQ(calls[2].arguments, nlohmann::json::object());
  EXPECT_TRUE(tool_calls_from(nlohmann::json::object()).empty());
}

TEST(OllamaToolCalls, RequestCarriesToolsCallsAndToolAnswersInTheDocumentedShape) {
  ChatRequest request;
  request.model = "qwen3:8b";
  ChatMessage asked{"assistant", "", {}};
  asked.tool_calls = {{"get_weather", {{"city", "Oslo"}}}};
  ChatMessage answered{"tool", "11 degrees", {}};
  answered.tool_name = "get_weather";
  request.messages = {{"user", "weather?", {}}, asked, answered};
  request.tools = {{"get_weather", "The weather of a city", {{"type", "object"}}}};

  const auto body = chat_request_body(request);
  EXPECT_EQ(body.at("tools"), nlohmann::json::parse(R"([{"type": "function", "function": {
      "name": "get_weather", "description": "The weather of a city", "parameters": {"type": "object"}}}])"));
  EXPECT_FALSE(body.at("messages")[0].contains("tool_calls"));
  EXPECT_EQ(
      body.at("messages")[1].at("tool_calls"),
      nlohmann::json::parse(R"([{"function": {"name": "get_weather", "arguments": {"city": "Oslo"}}}])"));
  EXPECT_EQ(body.at("messages")[2].at("tool_name"), "get_weather");

  request.tools.clear();
  EXPECT_FALSE(chat_request_body(request).contains("tools")) << "no tools, no field";
}

} // namespace
} // namespace kavri::ollama
