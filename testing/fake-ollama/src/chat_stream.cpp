#include "chat_stream.h"

#include "chat_script.h"
#include "json_answers.h"
#include "tool_turn.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace fake_ollama {

namespace {

constexpr const char* fixed_created_at = "2025-01-01T00:00:00Z";
constexpr std::chrono::seconds longest_hold{60};

struct ChatPlan {
  std::string model;
  ChatScript script;
  std::int64_t prompt_eval_count = 0;
  std::uint64_t release_generation = 0;
  // Sent after the content, in a record of their own, as Ollama streams them.
  nlohmann::json tool_calls = nlohmann::json::array();
};

bool asks_for_thinking(const nlohmann::json& think) {
  return (think.is_boolean() && think.get<bool>()) ||
         (think.is_string() && !think.get<std::string>().empty());
}

// As the Thinking page describes: a model that reports its accepted values
// takes one of them, and anything else (true/false for a model of named
// levels, an unknown level) or no `think` at all leaves it at its default.
bool thinks(const FakeModel& model, const nlohmann::json& think) {
  if (!model.has_capability("thinking")) {
    return false;
  }
  if (!model.thinking.is_object()) {
    return asks_for_thinking(think);
  }
  if (!think.is_null() && model.takes_think_value(think)) {
    return asks_for_thinking(think);
  }
  return asks_for_thinking(model.thinking.value("default", nlohmann::json(true)));
}

bool carries_images(const nlohmann::json& messages) {
  if (!messages.is_array()) {
    return false;
  }
  return std::any_of(messages.begin(), messages.end(), [](const nlohmann::json& message) {
    return message.is_object() && message.contains("images") && message["images"].is_array() &&
           !message["images"].empty();
  });
}

ChatScriptInput script_input_of(const nlohmann::json& messages, bool thinking_enabled) {
  ChatScriptInput input;
  input.thinking_enabled = thinking_enabled;
  if (!messages.is_array()) {
    return input;
  }
  for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
    if (!message->is_object() || message->value("role", std::string()) != "user") {
      continue;
    }
    input.last_user_message = message->value("content", std::string());
    if (message->contains("images") && (*message)["images"].is_array()) {
      input.image_count = (*message)["images"].size();
    }
    break;
  }
  return input;
}

std::int64_t estimated_prompt_tokens(const nlohmann::json& messages) {
  std::int64_t characters = 0;
  if (messages.is_array()) {
    for (const auto& message : messages) {
      if (message.is_object()) {
        characters += static_cast<std::int64_t>(message.value("content", std::string()).size());
      }
    }
  }
  return characters / 4 + 1;
}

nlohmann::json chunk_record(const std::string& model, const std::string& thinking,
                            const std::string& content) {
  nlohmann::json message = {{"role", "assistant"}, {"content", content}};
  if (!thinking.empty()) {
    message["thinking"] = thinking;
  }
  return {{"model", model}, {"created_at", fixed_created_at}, {"message", message}, {"done", false}};
}

nlohmann::json done_record(const ChatPlan& plan, const std::string& thinking, const std::string& content) {
  const auto per_chunk = std::max<std::int64_t>(plan.script.delay_per_chunk.count(), 1) * 1000000;
  const auto eval_count = static_cast<std::int64_t>(plan.script.content_chunks.size());
  const auto eval_duration = per_chunk * std::max<std::int64_t>(eval_count, 1);
  nlohmann::json message = {{"role", "assistant"}, {"content", content}};
  if (!thinking.empty()) {
    message["thinking"] = thinking;
  }
  return {
      {"model", plan.model},
      {"created_at", fixed_created_at},
      {"message", message},
      {"done", true},
      {"done_reason", "stop"},
      {"total_duration", eval_duration + 2000000},
      {"load_duration", 1000000},
      {"prompt_eval_count", plan.prompt_eval_count},
      {"prompt_eval_duration", 1000000},
      {"eval_count", eval_count},
      {"eval_duration", eval_duration},
  };
}

bool write_line(httplib::DataSink& sink, const nlohmann::json& record) {
  const std::string line = record.dump() + "\n";
  return sink.write(line.data(), line.size());
}

void pause_between_chunks(const ChatScript& script) {
  if (script.delay_per_chunk.count() > 0) {
    std::this_thread::sleep_for(script.delay_per_chunk);
  }
}

// Streams the whole plan; false ends the connection without a proper end, as
// a crashed Ollama would.
bool stream_plan(const ChatPlan& plan, httplib::DataSink& sink, FakeState& state) {
  const auto& script = plan.script;
  for (const auto& chunk : script.thinking_chunks) {
    pause_between_chunks(script);
    if (!write_line(sink, chunk_record(plan.model, chunk, ""))) {
      return false;
    }
  }
  for (std::size_t index = 0; index < script.content_chunks.size(); ++index) {
    if (script.hold_after && *script.hold_after == index) {
      state.wait_for_release(plan.release_generation, longest_hold);
    }
    if (script.drop_after && *script.drop_after == index) {
      return false;
    }
    if (script.fail_after && *script.fail_after == index) {
      write_line(sink, {{"error", script.error_message}});
      sink.done();
      return true;
    }
    pause_between_chunks(script);
    if (!write_line(sink, chunk_record(plan.model, "", script.content_chunks[index]))) {
      return false;
    }
  }
  if (!plan.tool_calls.empty()) {
    auto record = chunk_record(plan.model, "", "");
    record["message"]["tool_calls"] = plan.tool_calls;
    if (!write_line(sink, record)) {
      return false;
    }
  }
  write_line(sink, done_record(plan, "", ""));
  sink.done();
  return true;
}

std::string joined(const std::vector<std::string>& chunks) {
  std::string text;
  for (const auto& chunk : chunks) {
    text += chunk;
  }
  return text;
}

void answer_whole(const ChatPlan& plan, httplib::Response& response, FakeState& state) {
  const auto& script = plan.script;
  if (script.hold_after) {
    state.wait_for_release(plan.release_generation, longest_hold);
  }
  if (script.fail_after || script.drop_after) {
    answer_error(response, 500, script.error_message);
    return;
  }
  auto record = done_record(plan, joined(script.thinking_chunks), joined(script.content_chunks));
  if (!plan.tool_calls.empty()) {
    record["message"]["tool_calls"] = plan.tool_calls;
  }
  answer_json(response, 200, record);
}

} // namespace

void answer_chat(const nlohmann::json& body, httplib::Response& response, FakeState& state) {
  const std::string name = body.value("model", std::string());
  const auto model = state.find_model(name);
  if (!model) {
    answer_error(response, 404, "model \"" + name + "\" not found, try pulling it first");
    return;
  }
  if (!model->has_capability("completion")) {
    answer_error(response, 400, "\"" + name + "\" does not support chat");
    return;
  }
  const nlohmann::json think = body.contains("think") ? body["think"] : nlohmann::json(nullptr);
  if (asks_for_thinking(think) && !model->has_capability("thinking")) {
    answer_error(response, 400, "\"" + name + "\" does not support thinking");
    return;
  }
  const nlohmann::json messages = body.contains("messages") ? body["messages"] : nlohmann::json::array();
  if (carries_images(messages) && !model->has_capability("vision")) {
    answer_error(response, 400, "\"" + name + "\" does not support images");
    return;
  }
  const bool offers_tools = body.contains("tools") && body["tools"].is_array() && !body["tools"].empty();
  if (offers_tools && !model->has_capability("tools")) {
    answer_error(response, 400, "\"" + name + "\" does not support tools");
    return;
  }
  const bool thinking_enabled = thinks(*model, think);
  auto plan = std::make_shared<ChatPlan>();
  plan->model = model->name;
  plan->release_generation = state.release_generation();
  plan->script = script_for(script_input_of(messages, thinking_enabled));
  plan->prompt_eval_count = estimated_prompt_tokens(messages);
  if (offers_tools) {
    auto turn = tool_turn_for(messages);
    if (!turn.tool_calls.empty()) {
      plan->tool_calls = std::move(turn.tool_calls);
      plan->script.content_chunks.clear();
    } else if (turn.answer) {
      plan->script.content_chunks = split_into_chunks(*turn.answer);
    }
  }

  if (plan->script.http_status) {
    answer_error(response, *plan->script.http_status, plan->script.error_message);
    return;
  }
  if (!wants_stream(body)) {
    answer_whole(*plan, response, state);
    return;
  }
  response.set_chunked_content_provider(
      "application/x-ndjson",
      [plan, &state](std::size_t, httplib::DataSink& sink) { return stream_plan(*plan, sink, state); });
}

} // namespace fake_ollama
