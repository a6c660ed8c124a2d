#include "features/export/export_repository.h"

#include "store/profile_repository.h"

namespace kavri::exports {

namespace {

using nlohmann::json;

// Text kept as JSON in a column; text that does not parse is carried as it
// is, so nothing stored is dropped on the way out.
json stored_json(const std::string& text) {
  json parsed = json::parse(text, nullptr, false);
  return parsed.is_discarded() ? json(text) : parsed;
}

void put_text(json& target, const char* field, const store::Statement& row, int column) {
  if (!row.is_null(column)) {
    target[field] = row.text(column);
  }
}

void put_integer(json& target, const char* field, const store::Statement& row, int column) {
  if (!row.is_null(column)) {
    target[field] = row.integer(column);
  }
}

json temperature_of(const store::Statement& row, int column) {
  return row.is_null(column) ? json(nullptr) : json(row.real(column));
}

json thread_document(const store::Statement& row) {
  json chat{{"thread_id", row.text(0)}, {"title", row.text(1)}, {"vude_model", row.text(2)}};
  if (row.integer(4) != 0) {
    chat["temperature"] = temperature_of(row, 3);
  }
  chat["last_mode"] = row.text(5);
  chat["last_prompt"] = row.text(6);
  chat["last_run_id"] = row.text(7);
  chat["created_at"] = row.text(8);
  chat["updated_at"] = row.text(9);
  chat["use_tools"] = row.integer(10) != 0;
  return chat;
}

json message_documents(store::Connection& connection, std::int64_t thread_ref) {
  auto rows = connection.prepare(
      "SELECT role, content, created_at, kind, run_id, thinking, attachments_json, compaction_reason, "
      "thread_summary, compacted_message_count, newly_compacted_message_count, detected_context_window, "
      "history_representation_tokens_before_compaction, history_representation_tokens_after_compaction, "
      "tool_calls FROM messages WHERE thread_ref = ?1 ORDER BY position");
  rows.bind(1, thread_ref);
  json messages = json::array();
  while (rows.step()) {
    json message{{"role", rows.text(0)}, {"content", rows.text(1)}, {"created_at", rows.text(2)}};
    put_text(message, "kind", rows, 3);
    put_text(message, "run_id", rows, 4);
    put_text(message, "thinking", rows, 5);
    if (!rows.is_null(6)) {
      message["attachments"] = stored_json(rows.text(6));
    }
    put_text(message, "compaction_reason", rows, 7);
    put_text(message, "thread_summary", rows, 8);
    put_integer(message, "compacted_message_count", rows, 9);
    put_integer(message, "newly_compacted_message_count", rows, 10);
    put_integer(message, "detected_context_window", rows, 11);
    put_integer(message, "history_representation_tokens_before_compaction", rows, 12);
    put_integer(message, "history_representation_tokens_after_compaction", rows, 13);
    if (!rows.is_null(14)) {
      message["tool_calls"] = stored_json(rows.text(14));
    }
    messages.push_back(std::move(message));
  }
  return messages;
}

json run_documents(store::Connection& connection, std::int64_t thread_ref) {
  auto rows = connection.prepare(
      "SELECT run_id, mode, status, error, vude_model, temperature, reasoning_mode, prompt, started_at, "
      "finished_at, events_json, diagnostics_json, compacted_message_count, thread_summary, "
      "detected_context_window FROM runs WHERE thread_ref = ?1 ORDER BY id");
  rows.bind(1, thread_ref);
  json runs = json::array();
  while (rows.step()) {
    json run{{"run_id", rows.text(0)}, {"mode", rows.text(1)}, {"status", rows.text(2)}};
    put_text(run, "error", rows, 3);
    run["vude_model"] = rows.text(4);
    run["temperature"] = temperature_of(rows, 5);
    run["reasoning_mode"] = rows.text(6);
    run["prompt"] = rows.text(7);
    run["started_at"] = rows.text(8);
    put_text(run, "finished_at", rows, 9);
    run["events"] = stored_json(rows.text(10));
    run["diagnostics"] = stored_json(rows.text(11));
    put_integer(run, "compacted_message_count", rows, 12);
    put_text(run, "thread_summary", rows, 13);
    put_integer(run, "detected_context_window", rows, 14);
    runs.push_back(std::move(run));
  }
  return runs;
}

ProfileKey profile_key(const store::profiles::ProfileRecord& profile) {
  return {profile.user_id, profile.created_at, profile.password_hash.has_value()};
}

} // namespace

std::vector<ProfileKey> profile_keys(store::Connection& connection) {
  std::vector<ProfileKey> keys;
  for (const auto& profile : store::profiles::list_profiles(connection)) {
    keys.push_back(profile_key(profile));
  }
  return keys;
}

std::optional<ProfileKey> find_profile_key(store::Connection& connection, const std::string& user_id) {
  const auto profile = store::profiles::find_profile(connection, user_id);
  return profile ? std::optional<ProfileKey>(profile_key(*profile)) : std::nullopt;
}

std::vector<ChatKey> chat_keys(store::Connection& connection, const std::string& user_id) {
  auto rows =
      connection.prepare("SELECT id, thread_id FROM threads WHERE user_id = ?1 ORDER BY created_at, id");
  rows.bind(1, user_id);
  std::vector<ChatKey> keys;
  while (rows.step()) {
    keys.push_back({rows.integer(0), rows.text(1)});
  }
  return keys;
}

std::optional<ChatKey> find_chat_key(store::Connection& connection, const std::string& user_id,
                                     const std::string& thread_id) {
  auto rows = connection.prepare("SELECT id, thread_id FROM threads WHERE user_id = ?1 AND thread_id = ?2");
  rows.bind(1, user_id).bind(2, thread_id);
  if (!rows.step()) {
    return std::nullopt;
  }
  return ChatKey{rows.integer(0), rows.text(1)};
}

std::optional<nlohmann::json> chat_document(store::Connection& connection, std::int64_t thread_ref) {
  auto rows = connection.prepare(
      "SELECT thread_id, title, vude_model, temperature, temperature_recorded, last_mode, last_prompt, "
      "last_run_id, created_at, updated_at, use_tools FROM threads WHERE id = ?1");
  rows.bind(1, thread_ref);
  if (!rows.step()) {
    return std::nullopt;
  }
  json chat = thread_document(rows);
  chat["messages"] = message_documents(connection, thread_ref);
  chat["runs"] = run_documents(connection, thread_ref);
  return chat;
}

nlohmann::json memory_documents(store::Connection& connection, const std::string& user_id) {
  auto rows = connection.prepare(
      "SELECT memory_id, memory, source, kind, created_at, embedding_model, "
      "embedding_json FROM memories WHERE user_id = ?1 ORDER BY id");
  rows.bind(1, user_id);
  json memories = json::array();
  while (rows.step()) {
    json memory{{"memory_id", rows.text(0)},
                {"memory", rows.text(1)},
                {"source", rows.text(2)},
                {"kind", rows.text(3)},
                {"created_at", rows.text(4)}};
    put_text(memory, "embedding_model", rows, 5);
    if (!rows.is_null(6)) {
      memory["embedding"] = stored_json(rows.text(6));
    }
    memories.push_back(std::move(memory));
  }
  return memories;
}

} // namespace kavri::exports
