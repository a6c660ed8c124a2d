#include "store/chat_records.h"

namespace kavri::store {

nlohmann::json ThreadRecord::to_json() const {
  nlohmann::json record{
      {"user_id", user_id},         {"thread_id", thread_id},     {"title", title},
      {"vude_model", vude_model},   {"last_mode", last_mode},     {"updated_at", updated_at},
      {"last_prompt", last_prompt}, {"last_run_id", last_run_id}, {"created_at", created_at},
      {"use_tools", use_tools},
  };
  if (temperature_recorded) {
    record["temperature"] = temperature ? nlohmann::json(*temperature) : nlohmann::json(nullptr);
  }
  return record;
}

nlohmann::json MessageRecord::to_json() const {
  nlohmann::json record{{"role", message.role}, {"content", message.content}, {"timestamp", created_at}};
  if (message.kind) {
    record["kind"] = *message.kind;
  }
  if (message.run_id) {
    record["run_id"] = *message.run_id;
  }
  if (message.attachments.is_array()) {
    record["attachments"] = message.attachments;
  }
  if (message.tool_calls.is_array()) {
    record["tool_calls"] = message.tool_calls;
  }
  if (message.compaction) {
    const auto& fields = *message.compaction;
    record["compaction_reason"] = fields.compaction_reason;
    record["thread_summary"] = fields.thread_summary;
    record["compacted_message_count"] = fields.compacted_message_count;
    record["newly_compacted_message_count"] = fields.newly_compacted_message_count;
    if (fields.detected_context_window) {
      record["detected_context_window"] = *fields.detected_context_window;
    }
    if (fields.history_representation_tokens_before_compaction) {
      record["history_representation_tokens_before_compaction"] =
          *fields.history_representation_tokens_before_compaction;
    }
    if (fields.history_representation_tokens_after_compaction) {
      record["history_representation_tokens_after_compaction"] =
          *fields.history_representation_tokens_after_compaction;
    }
  }
  return record;
}

} // namespace kavri::store
