#include "features/runs/chat_access.h"

#include "store/chat_repository.h"

namespace kavri::runs::chat_access {

namespace {

ChatBinding binding_of(const store::ThreadRecord& thread) {
  return {thread.id,       thread.title, thread.vude_model, thread.temperature, thread.temperature_recorded,
          thread.use_tools};
}

} // namespace

std::optional<ChatBinding> find_chat(store::Connection& connection, const std::string& user_id,
                                     const std::string& thread_id) {
  const auto thread = store::chats::find_thread(connection, user_id, thread_id);
  if (!thread) {
    return std::nullopt;
  }
  return binding_of(*thread);
}

ChatBinding create_chat(store::Connection& connection, const NewChat& chat) {
  auto binding =
      binding_of(store::chats::create_thread(connection, chat.user_id, chat.thread_id, chat.title));
  bind_chat(connection, binding, chat.vude_model, chat.temperature);
  return binding;
}

void bind_chat(store::Connection& connection, ChatBinding& chat, const std::string& vude_model,
               std::optional<double> temperature) {
  store::chats::bind_model(connection, chat.thread_ref, vude_model, temperature);
  chat.vude_model = vude_model;
  chat.temperature = temperature;
  chat.temperature_recorded = true;
}

void set_use_tools(store::Connection& connection, ChatBinding& chat, bool use_tools) {
  store::chats::set_use_tools(connection, chat.thread_ref, use_tools);
  chat.use_tools = use_tools;
}

void note_run(store::Connection& connection, std::int64_t thread_ref, const std::string& mode,
              const std::optional<std::string>& prompt, const std::string& run_id) {
  store::chats::record_run(connection, thread_ref, mode, run_id, prompt);
}

namespace {

HistoryMessage history_message_of(const store::MessageRecord& record) {
  const auto& message = record.message;
  HistoryMessage entry{message.role,        message.content, message.kind,
                       message.attachments, std::nullopt,    std::nullopt};
  entry.tool_calls = message.tool_calls;
  if (message.compaction) {
    entry.thread_summary = message.compaction->thread_summary;
    entry.compacted_message_count = message.compaction->compacted_message_count;
  }
  return entry;
}

} // namespace

std::vector<HistoryMessage> history(store::Connection& connection, std::int64_t thread_ref) {
  std::vector<HistoryMessage> messages;
  for (const auto& record : store::chats::history(connection, thread_ref)) {
    messages.push_back(history_message_of(record));
  }
  return messages;
}

std::optional<HistoryMessage> last_message(store::Connection& connection, std::int64_t thread_ref) {
  const auto record = store::chats::last_message(connection, thread_ref);
  if (!record) {
    return std::nullopt;
  }
  return history_message_of(*record);
}

void append_message(store::Connection& connection, std::int64_t thread_ref, const NewMessage& message) {
  store::chats::append_message(connection, thread_ref, message);
}

void append_compaction_marker(store::Connection& connection, std::int64_t thread_ref,
                              const std::string& run_id, const CompactionRecord& record) {
  NewMessage marker;
  marker.role = "system";
  marker.content = compaction_marker_text(record);
  marker.kind = store::context_compacted_kind;
  marker.run_id = run_id;
  marker.attachments = nullptr;
  marker.compaction = store::CompactionFields{record.compaction_reason,
                                              record.thread_summary,
                                              record.compacted_message_count,
                                              record.newly_compacted_message_count,
                                              record.detected_context_window,
                                              record.history_representation_tokens_before_compaction,
                                              record.history_representation_tokens_after_compaction};
  store::chats::append_message(connection, thread_ref, marker);
}

} // namespace kavri::runs::chat_access
