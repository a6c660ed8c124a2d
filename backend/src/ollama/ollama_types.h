#pragma once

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

// What /api/show tells about one model.
struct ModelDetails {
  std::vector<std::string> capabilities;
  std::string family;
  std::string architecture;
  std::optional<std::int64_t> context_length;

  bool has_capability(std::string_view capability) const;
};

struct ChatMessage {
  std::string role;
  std::string content;
  // Base64 image data without a data-URL prefix, as Ollama takes it.
  std::vector<std::string> images;
};

// Ollama's "think" field: left out, false, true, or a level ("low", "medium", "high").
struct ThinkSetting {
  enum class Kind { left_out, off, on, level };
  Kind kind = Kind::left_out;
  std::string level;
};

struct ChatRequest {
  std::string model;
  std::vector<ChatMessage> messages;
  std::optional<double> temperature;
  ThinkSetting think;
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
  std::optional<std::int64_t> eval_count;
  std::optional<std::int64_t> eval_duration_ns;
  std::optional<std::int64_t> prompt_eval_count;
  std::optional<std::int64_t> total_duration_ns;
};

} // namespace kavri::ollama
