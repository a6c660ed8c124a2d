#include "store/chat_repository.h"

#include "common/clock.h"

namespace kavri::store::chats {

namespace {

constexpr const char* thread_columns =
    "id, user_id, thread_id, title, vude_model, temperature, temperature_recorded, last_mode, "
    "last_prompt, last_run_id, created_at, updated_at, use_tools";

constexpr const char* message_columns =
    "id, position, role, content, kind, run_id, thinking, attachments_json, compaction_reason, "
    "thread_summary, compacted_message_count, newly_compacted_message_count, detected_context_window, "
    "history_representation_tokens_before_compaction, history_representation_tokens_after_compaction, "
    "created_at, tool_calls";

ThreadRecord read_thread(const Statement& statement) {
  ThreadRecord record;
  record.id = statement.integer(0);
  record.user_id = statement.text(1);
  record.thread_id = statement.text(2);
  record.title = statement.text(3);
  record.vude_model = statement.text(4);
  record.temperature = statement.optional_real(5);
  record.temperature_recorded = statement.integer(6) != 0;
  record.last_mode = statement.text(7);
  record.last_prompt = statement.text(8);
  record.last_run_id = statement.text(9);
  record.created_at = statement.text(10);
  record.updated_at = statement.text(11);
  record.use_tools = statement.integer(12) != 0;
  return record;
}

MessageRecord read_message(const Statement& statement) {
  MessageRecord record;
  record.id = statement.integer(0);
  record.position = statement.integer(1);
  auto& message = record.message;
  message.role = statement.text(2);
  message.content = statement.text(3);
  message.kind = statement.optional_text(4);
  message.run_id = statement.optional_text(5);
  message.thinking = statement.optional_text(6);
  if (const auto attachments = statement.optional_text(7)) {
    message.attachments = nlohmann::json::parse(*attachments, nullptr, false);
    if (!message.attachments.is_array()) {
      message.attachments = nullptr;
    }
  }
  if (const auto reason = statement.optional_text(8)) {
    CompactionFields fields;
    fields.compaction_reason = *reason;
    fields.thread_summary = statement.optional_text(9).value_or("");
    fields.compacted_message_count = statement.optional_integer(10).value_or(0);
    fields.newly_compacted_message_count = statement.optional_integer(11).value_or(0);
    fields.detected_context_window = statement.optional_integer(12);
    fields.history_representation_tokens_before_compaction = statement.optional_integer(13);
    fields.history_representation_tokens_after_compaction = statement.optional_integer(14);
    message.compaction = fields;
  }
  record.created_at = statement.text(15);
  if (const auto tool_calls = statement.optional_text(16)) {
    message.tool_calls = nlohmann::json::parse(*tool_calls, nullptr, false);
    if (!message.tool_calls.is_array()) {
      message.tool_calls = nullptr;
    }
  }
  return record;
}

std::optional<ThreadRecord> first_thread(Statement& statement) {
  if (!statement.step()) {
    return std::nullopt;
  }
  return read_thread(statement);
}

void insert_message(Connection& connection, std::int64_t thread_ref, std::int64_t position,
                    const NewMessage& message, const std::string& created_at) {
  auto statement = connection.prepare(
      "INSERT INTO messages (thread_ref, position, role, content, kind, run_id, thinking, "
      "attachments_json, compaction_reason, thread_summary, compacted_message_count, "
      "newly_compacted_message_count, detected_context_window, "
      "history_representation_tokens_before_compaction, history_representation_tokens_after_compaction, "
      "created_at, tool_calls) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
      "?16, ?17)");
  statement.bind(1, thread_ref).bind(2, position).bind(3, message.role).bind(4, message.content);
  statement.bind(5, message.kind).bind(6, message.run_id).bind(7, message.thinking);
  if (message.attachments.is_array()) {
    statement.bind(8, message.attachments.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } else {
    statement.bind(8, nullptr);
  }
  if (message.compaction) {
    const auto& fields = *message.compaction;
    statement.bind(9, fields.compaction_reason).bind(10, fields.thread_summary);
    statement.bind(11, fields.compacted_message_count).bind(12, fields.newly_compacted_message_count);
    statement.bind(13, fields.detected_context_window);
    statement.bind(14, fields.history_representation_tokens_before_compaction);
    statement.bind(15, fields.history_representation_tokens_after_compaction);
  } else {
    for (int index = 9; index <= 15; ++index) {
      statement.bind(index, nullptr);
    }
  }
  statement.bind(16, created_at);
  if (message.tool_calls.is_array()) {
    statement.bind(17, message.tool_calls.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } else {
    statement.bind(17, nullptr);
  }
  statement.run();
}

} // namespace

std::optional<ThreadRecord> find_thread(Connection& connection, const std::string& user_id,
                                        const std::string& thread_id) {
  auto statement = connection.prepare(std::string("SELECT ") + thread_columns +
                                      " FROM threads WHERE user_id = ?1 AND thread_id = ?2");
  statement.bind(1, user_id).bind(2, thread_id);
  return first_thread(statement);
}

std::optional<ThreadRecord> find_thread_by_id(Connection& connection, std::int64_t thread_ref) {
  auto statement =
      connection.prepare(std::string("SELECT ") + thread_columns + " FROM threads WHERE id = ?1");
  statement.bind(1, thread_ref);
  return first_thread(statement);
}

ThreadRecord create_thread(Connection& connection, const std::string& user_id, const std::string& thread_id,
                           const std::string& title) {
  const std::string now = common::strictly_increasing_now_iso8601_utc();
  connection
      .prepare(
          "INSERT INTO threads (user_id, thread_id, title, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?4)")
      .bind(1, user_id)
      .bind(2, thread_id)
      .bind(3, title)
      .bind(4, now)
      .run();
  return *find_thread_by_id(connection, connection.last_insert_id());
}

std::vector<ThreadRecord> list_threads(Connection& connection, const std::string& user_id) {
  auto statement = connection.prepare(std::string("SELECT ") + thread_columns +
                                      " FROM threads WHERE user_id = ?1 ORDER BY updated_at DESC, id DESC");
  statement.bind(1, user_id);
  std::vector<ThreadRecord> threads;
  while (statement.step()) {
    threads.push_back(read_thread(statement));
  }
  return threads;
}

std::vector<MessageRecord> history(Connection& connection, std::int64_t thread_ref) {
  auto statement = connection.prepare(std::string("SELECT ") + message_columns +
                                      " FROM messages WHERE thread_ref = ?1 ORDER BY position");
  statement.bind(1, thread_ref);
  std::vector<MessageRecord> messages;
  while (statement.step()) {
    messages.push_back(read_message(statement));
  }
  return messages;
}

std::optional<MessageRecord> last_message(Connection& connection, std::int64_t thread_ref) {
  auto statement = connection.prepare(std::string("SELECT ") + message_columns +
                                      " FROM messages WHERE thread_ref = ?1 ORDER BY position DESC LIMIT 1");
  statement.bind(1, thread_ref);
  if (!statement.step()) {
    return std::nullopt;
  }
  return read_message(statement);
}

MessageRecord append_message(Connection& connection, std::int64_t thread_ref, const NewMessage& message) {
  auto next = connection.prepare("SELECT coalesce(max(position) + 1, 0) FROM messages WHERE thread_ref = ?1");
  next.bind(1, thread_ref);
  next.step();
  const std::int64_t position = next.integer(0);
  const std::string now = common::strictly_increasing_now_iso8601_utc();
  insert_message(connection, thread_ref, position, message, now);
  MessageRecord record{connection.last_insert_id(), position, message, now};
  touch_thread(connection, thread_ref);
  return record;
}

void update_message_text(Connection& connection, std::int64_t message_id, const std::string& content,
                         const std::optional<std::string>& thinking) {
  connection.prepare("UPDATE messages SET content = ?1, thinking = ?2 WHERE id = ?3")
      .bind(1, content)
      .bind(2, thinking)
      .bind(3, message_id)
      .run();
}

void bind_model(Connection& connection, std::int64_t thread_ref, const std::string& vude_model,
                std::optional<double> temperature) {
  connection
      .prepare("UPDATE threads SET vude_model = ?1, temperature = ?2, temperature_recorded = 1 WHERE id = ?3")
      .bind(1, vude_model)
      .bind(2, temperature)
      .bind(3, thread_ref)
      .run();
}

void record_run(Connection& connection, std::int64_t thread_ref, const std::string& mode,
                const std::string& run_id, const std::optional<std::string>& prompt) {
  connection
      .prepare(
          "UPDATE threads SET last_mode = ?1, last_run_id = ?2, "
          "last_prompt = coalesce(?3, last_prompt), updated_at = ?4 WHERE id = ?5")
      .bind(1, mode)
      .bind(2, run_id)
      .bind(3, prompt)
      .bind(4, common::strictly_increasing_now_iso8601_utc())
      .bind(5, thread_ref)
      .run();
}

void set_use_tools(Connection& connection, std::int64_t thread_ref, bool use_tools) {
  connection.prepare("UPDATE threads SET use_tools = ?1 WHERE id = ?2")
      .bind(1, use_tools ? 1 : 0)
      .bind(2, thread_ref)
      .run();
}

void rename_thread(Connection& connection, std::int64_t thread_ref, const std::string& title) {
  connection.prepare("UPDATE threads SET title = ?1, updated_at = ?2 WHERE id = ?3")
      .bind(1, title)
      .bind(2, common::strictly_increasing_now_iso8601_utc())
      .bind(3, thread_ref)
      .run();
}

void touch_thread(Connection& connection, std::int64_t thread_ref) {
  connection.prepare("UPDATE threads SET updated_at = ?1 WHERE id = ?2")
      .bind(1, common::strictly_increasing_now_iso8601_utc())
      .bind(2, thread_ref)
      .run();
}

ThreadRecord copy_thread(Connection& connection, const ThreadRecord& source, const std::string& new_thread_id,
                         const std::string& new_title, CopyExtent extent,
                         std::int64_t conversation_message_count) {
  ThreadRecord copy = create_thread(connection, source.user_id, new_thread_id, new_title);
  const auto messages = history(connection, source.id);
  std::int64_t kept_conversation = 0;
  std::int64_t position = 0;
  std::optional<std::string> last_prompt;
  for (const auto& record : messages) {
    // The cut falls right after the last kept conversation message, so a
    // marker or note is kept only when it comes before that.
    if (extent == CopyExtent::conversation_prefix && kept_conversation >= conversation_message_count) {
      break;
    }
    if (record.is_conversation()) {
      ++kept_conversation;
      if (record.message.role == "user") {
        last_prompt = record.message.content;
      }
    }
    insert_message(connection, copy.id, position++, record.message, record.created_at);
  }
  connection
      .prepare(
          "UPDATE threads SET vude_model = ?1, temperature = ?2, temperature_recorded = ?3, "
          "last_mode = ?4, last_prompt = ?5, use_tools = ?6 WHERE id = ?7")
      .bind(1, source.vude_model)
      .bind(2, source.temperature)
      .bind(3, source.temperature_recorded ? 1 : 0)
      .bind(4, source.last_mode)
      .bind(5, last_prompt.value_or(""))
      .bind(6, source.use_tools ? 1 : 0)
      .bind(7, copy.id)
      .run();
  return *find_thread_by_id(connection, copy.id);
}

std::int64_t conversation_message_count(Connection& connection, std::int64_t thread_ref) {
  auto statement = connection.prepare(
      "SELECT count(*) FROM messages WHERE thread_ref = ?1 AND kind IS NULL AND role IN ('user', "
      "'assistant')");
  statement.bind(1, thread_ref);
  statement.step();
  return statement.integer(0);
}

bool delete_thread(Connection& connection, std::int64_t thread_ref) {
  connection.prepare("DELETE FROM threads WHERE id = ?1").bind(1, thread_ref).run();
  return connection.changes() > 0;
}

} // namespace kavri::store::chats
