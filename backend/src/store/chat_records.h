#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kavri::store {

// One chat as stored. `id` is the internal key other tables reference.
struct ThreadRecord {
  std::int64_t id = 0;
  std::string user_id;
  std::string thread_id;
  std::string title;
  std::string vude_model;
  std::optional<double> temperature;
  // False while the chat has no temperature of its own (the field is then absent).
  bool temperature_recorded = false;
  std::string last_mode = "vude";
  std::string last_prompt;
  std::string last_run_id;
  // Whether runs offer the model the enabled tools.
  bool use_tools = false;
  std::string created_at;
  std::string updated_at;

  // The thread record of the HTTP interface.
  nlohmann::json to_json() const;
};

// The fields a "context_compacted" marker carries.
struct CompactionFields {
  std::string compaction_reason;
  std::string thread_summary;
  std::int64_t compacted_message_count = 0;
  std::int64_t newly_compacted_message_count = 0;
  std::optional<std::int64_t> detected_context_window;
  std::optional<std::int64_t> history_representation_tokens_before_compaction;
  std::optional<std::int64_t> history_representation_tokens_after_compaction;
};

inline constexpr const char* context_compacted_kind = "context_compacted";

struct NewMessage {
  std::string role; // "user", "assistant" or "system"
  std::string content;
  std::optional<std::string> kind;
  std::optional<std::string> run_id;
  std::optional<std::string> thinking;
  // A JSON array of attachment records, or null for none.
  nlohmann::json attachments;
  std::optional<CompactionFields> compaction;
  // An assistant message's tool calls with their results (array), or null.
  nlohmann::json tool_calls = nullptr;
};

struct MessageRecord {
  std::int64_t id = 0;
  std::int64_t position = 0; // the history index
  NewMessage message;
  std::string created_at;

  bool is_conversation() const {
    return !message.kind && (message.role == "user" || message.role == "assistant");
  }
  // The message record of the HTTP interface (the thinking text stays internal;
  // the interface reads it from the run's events).
  nlohmann::json to_json() const;
};

} // namespace kavri::store
