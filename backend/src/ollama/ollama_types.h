#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavri::ollama {

// One entry of /api/tags.
struct InstalledModel {
  std::string name;
  std::string family;
};

// Ollama's "think" field: left out, false, true, or a level ("low", "medium", "high").
struct ThinkSetting {
  enum class Kind { left_out, off, on, level };
  Kind kind = Kind::left_out;
  std::string level;

  bool operator==(const ThinkSetting&) const = default;
};

// The values /api/show's "thinking" object lists as accepted for `think`:
// named levels, or true and/or false.
struct ThinkingValues {
  std::vector<std::string> levels;
  bool takes_true = false;
  bool takes_false = false;
  // What the model does when `think` is left out, where the server says.
  std::optional<ThinkSetting> default_value;

  bool takes(const ThinkSetting& setting) const;
};

// What /api/show tells about one model.
struct ModelDetails {
  std::vector<std::string> capabilities;
  std::string family;
  std::string architecture;
  std::optional<std::int64_t> context_length;
  // Absent when the server reports no "thinking" object (servers before it did).
  std::optional<ThinkingValues> thinking;

  bool has_capability(std::string_view capability) const;
};

// A function the model asked to call: `message.tool_calls[].function`.
struct ToolCallRequest {
  std::string name;
  nlohmann::json arguments = nlohmann::json::object();
};

struct ChatMessage {
  std::string role;
  std::string content;
  // Base64 image data without a data-URL prefix, as Ollama takes it.
  std::vector<std::string> images;
  // An assistant message's calls, repeated to the model in later requests.
  std::vector<ToolCallRequest> tool_calls{};
  // A "tool" message's answer names the function it answers.
  std::string tool_name{};
};

// One function the model may call, as `tools[]` describes it.
struct ToolFunction {
  std::string name;
  std::string description;
  nlohmann::json parameters = nlohmann::json::object(); // JSON Schema of the arguments
};

struct ChatRequest {
  std::string model;
  std::vector<ChatMessage> messages;
  std::optional<double> temperature;
  ThinkSetting think;
  // Left out of the request when empty.
  std::vector<ToolFunction> tools{};
};

struct ChatCallbacks {
  std::function<void(std::string_view text)> on_thinking;
  std::function<void(std::string_view text)> on_content;
};

enum class ChatEnd { completed, cancelled };

// What a chat call produced. A cancelled chat keeps the text received so far.
struct ChatOutcome {
  ChatEnd end = ChatEnd::completed;
  std::string content;
  std::string thinking;
  // Calls the model asked for, in the order they came.
  std::vector<ToolCallRequest> tool_calls;
  // From the final record: why Ollama stopped ("stop", "length", ...) and its counts.
  std::string done_reason;
  std::optional<std::int64_t> eval_count;
  std::optional<std::int64_t> eval_duration_ns;
  std::optional<std::int64_t> prompt_eval_count;
  std::optional<std::int64_t> prompt_eval_duration_ns;
  std::optional<std::int64_t> load_duration_ns;
  std::optional<std::int64_t> total_duration_ns;
};

} // namespace kavri::ollama
