#include "features/export/chat_importer.h"

#include "common/domain_error.h"
#include "common/json_text.h"
#include "common/random_id.h"
#include "common/text.h"
#include "features/export/import_fields.h"
#include "service/chat_title.h"
#include "service/thread_id.h"

namespace kavri::exports {

namespace {

using nlohmann::json;
using namespace fields;

bool exists(store::Connection& connection, const char* sql, const std::string& first,
            const std::string& second = "") {
  auto statement = connection.prepare(sql);
  statement.bind(1, first);
  if (!second.empty()) {
    statement.bind(2, second);
  }
  return statement.step();
}

json array_field(const json& record, const char* field, const std::string& where) {
  return structure_or(record, field, json::value_t::array, json::array(), where);
}

json sanitised_attachments(const json& attachments, const std::string& where) {
  json cleaned = json::array();
  for (const auto& attachment : attachments) {
    json copy = require_object(attachment, where + ", attachment");
    if (const auto name = optional_text(copy, "name", where + ", attachment")) {
      copy["name"] = attachment_base_name(*name);
    }
    cleaned.push_back(std::move(copy));
  }
  return cleaned;
}

void check_role(const std::string& role, const std::string& where) {
  if (role != "user" && role != "assistant" && role != "system") {
    throw common::invalid("The file's " + where + " has the role '" + role +
                          "'; a message is from \"user\", \"assistant\" or \"system\".");
  }
}

constexpr const char* unfinished_run_error =
    "This run was still going when it was exported; send the prompt again.";

constexpr const char* message_columns =
    "thread_ref, position, role, content, kind, run_id, thinking, attachments_json, compaction_reason, "
    "thread_summary, compacted_message_count, newly_compacted_message_count, detected_context_window, "
    "history_representation_tokens_before_compaction, history_representation_tokens_after_compaction, "
    "created_at, tool_calls";

} // namespace

std::string attachment_base_name(const std::string& name) {
  const auto last_separator = name.find_last_of("/\\");
  std::string base = last_separator == std::string::npos ? name : name.substr(last_separator + 1);
  if (base.empty() || base == "." || base == "..") {
    return "attachment";
  }
  return base;
}

ChatImporter::ChatImporter(store::Connection& connection, std::string user_id)
    : m_connection(connection), m_user_id(std::move(user_id)) {}

std::string ChatImporter::available_thread_id(const std::string& wanted) {
  if (!exists(m_connection, "SELECT 1 FROM threads WHERE user_id = ?1 AND thread_id = ?2", m_user_id,
              wanted)) {
    return wanted;
  }
  std::string fresh = common::generate_thread_id();
  while (
      exists(m_connection, "SELECT 1 FROM threads WHERE user_id = ?1 AND thread_id = ?2", m_user_id, fresh)) {
    fresh = common::generate_thread_id();
  }
  return fresh;
}

std::string ChatImporter::available_run_id(const std::string& wanted) {
  std::string run_id = wanted;
  while (exists(m_connection, "SELECT 1 FROM runs WHERE run_id = ?1", run_id)) {
    run_id = "run-" + common::random_alphanumeric(20);
  }
  return run_id;
}

std::string ChatImporter::mapped_run_id(const std::string& run_id) const {
  const auto found = m_run_ids.find(run_id);
  return found == m_run_ids.end() ? run_id : found->second;
}

void ChatImporter::add_chat(const json& chat) {
  require_object(chat, "chat");
  const std::string wanted = required_text(chat, "thread_id", "chat");
  const std::string where = "chat '" + wanted + "'";
  service::validate_thread_id(wanted);
  const json runs = array_field(chat, "runs", where);
  const json messages = array_field(chat, "messages", where);
  // Runs first: their new ids are what the chat and its messages refer to.
  for (const auto& run : runs) {
    const std::string run_id = required_text(require_object(run, where + ", run"), "run_id", where + ", run");
    const std::string available = available_run_id(run_id);
    if (available != run_id) {
      m_run_ids[run_id] = available;
    }
  }
  const std::int64_t thread_ref = insert_thread(chat, available_thread_id(wanted), where);
  insert_runs(runs, thread_ref, where);
  insert_messages(messages, thread_ref, where);
  ++m_counts.chats;
  if (after_chat) {
    after_chat(m_counts);
  }
}

std::int64_t ChatImporter::insert_thread(const json& chat, const std::string& thread_id,
                                         const std::string& where) {
  const std::string title = text_or(chat, "title", "", where);
  if (common::code_point_count(title) > service::chat_title_max_length) {
    throw common::invalid("The file's " + where + " has a title longer than " +
                          std::to_string(service::chat_title_max_length) + " characters.");
  }
  const auto temperature = optional_temperature(chat, "temperature", where);
  const std::string created_at = required_text(chat, "created_at", where);
  auto statement = m_connection.prepare(
      "INSERT INTO threads (user_id, thread_id, title, vude_model, temperature, temperature_recorded, "
      "last_mode, "
      "last_prompt, last_run_id, created_at, updated_at, use_tools) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
      "?9, ?10, ?11, ?12)");
  statement.bind(1, m_user_id).bind(2, thread_id).bind(3, title);
  statement.bind(4, text_or(chat, "vude_model", "", where));
  statement.bind(5, temperature ? *temperature : std::nullopt);
  statement.bind(6, temperature ? 1 : 0);
  statement.bind(7, text_or(chat, "last_mode", "vude", where));
  statement.bind(8, text_or(chat, "last_prompt", "", where));
  statement.bind(9, mapped_run_id(text_or(chat, "last_run_id", "", where)));
  statement.bind(10, created_at).bind(11, text_or(chat, "updated_at", created_at, where));
  const auto use_tools = chat.find("use_tools");
  statement.bind(12, use_tools != chat.end() && use_tools->is_boolean() && use_tools->get<bool>() ? 1 : 0);
  statement.run();
  return m_connection.last_insert_id();
}

void ChatImporter::insert_messages(const json& messages, std::int64_t thread_ref, const std::string& where) {
  auto statement = m_connection.prepare(
      std::string("INSERT INTO messages (") + message_columns +
      ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)");
  std::int64_t position = 0;
  for (const auto& message : messages) {
    const std::string at = where + ", message " + std::to_string(position + 1);
    require_object(message, at);
    const std::string role = required_text(message, "role", at);
    check_role(role, at);
    const auto run_id = optional_text(message, "run_id", at);
    const json attachments = structure_or(message, "attachments", json::value_t::array, nullptr, at);
    statement.bind(1, thread_ref).bind(2, position).bind(3, role);
    statement.bind(4, text_or(message, "content", "", at));
    statement.bind(5, optional_text(message, "kind", at));
    statement.bind(6, run_id ? std::optional<std::string>(mapped_run_id(*run_id)) : std::nullopt);
    statement.bind(7, optional_text(message, "thinking", at));
    statement.bind(8, attachments.is_array() ? std::optional<std::string>(
                                                   common::dump_json(sanitised_attachments(attachments, at)))
                                             : std::nullopt);
    statement.bind(9, optional_text(message, "compaction_reason", at));
    statement.bind(10, optional_text(message, "thread_summary", at));
    statement.bind(11, optional_integer(message, "compacted_message_count", at));
    statement.bind(12, optional_integer(message, "newly_compacted_message_count", at));
    statement.bind(13, optional_integer(message, "detected_context_window", at));
    statement.bind(14, optional_integer(message, "history_representation_tokens_before_compaction", at));
    statement.bind(15, optional_integer(message, "history_representation_tokens_after_compaction", at));
    statement.bind(16, required_text(message, "created_at", at));
    const json tool_calls = structure_or(message, "tool_calls", json::value_t::array, nullptr, at);
    statement.bind(
        17, tool_calls.is_array() ? std::optional<std::string>(common::dump_json(tool_calls)) : std::nullopt);
    statement.run();
    statement.reset();
    ++position;
  }
  m_counts.messages += position;
}

void ChatImporter::insert_runs(const json& runs, std::int64_t thread_ref, const std::string& where) {
  auto statement = m_connection.prepare(
      "INSERT INTO runs (run_id, thread_ref, mode, status, error, vude_model, temperature, reasoning_mode, "
      "prompt, "
      "started_at, finished_at, events_json, diagnostics_json, compacted_message_count, thread_summary, "
      "detected_context_window) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
      "?16)");
  for (const auto& run : runs) {
    const std::string run_id = required_text(run, "run_id", where + ", run");
    const std::string at = where + ", run '" + run_id + "'";
    const std::string mode = required_text(run, "mode", at);
    if (mode != "vude" && mode != "compact") {
      throw common::invalid("The file's " + at + " has the mode '" + mode +
                            "'; a run is \"vude\" or \"compact\".");
    }
    json events = structure_or(run, "events", json::value_t::array, json::array(), at);
    for (auto& event : events) {
      if (event.is_object() && event.contains("run_id") && event["run_id"].is_string()) {
        event["run_id"] = mapped_run_id(event["run_id"].get<std::string>());
      }
    }
    const auto temperature = optional_temperature(run, "temperature", at);
    statement.bind(1, mapped_run_id(run_id)).bind(2, thread_ref).bind(3, mode);
    // No process runs an imported run: one exported while it was going
    // comes in as failed, as the backend's restart leaves its own.
    const std::string status = required_text(run, "status", at);
    const bool unfinished = status == "queued" || status == "running" || status == "cancelling";
    statement.bind(4, unfinished ? std::string("failed") : status);
    statement.bind(
        5, unfinished ? std::optional<std::string>(unfinished_run_error) : optional_text(run, "error", at));
    statement.bind(6, text_or(run, "vude_model", "", at));
    statement.bind(7, temperature ? *temperature : std::nullopt);
    statement.bind(8, text_or(run, "reasoning_mode", "off", at));
    statement.bind(9, text_or(run, "prompt", "", at));
    statement.bind(10, required_text(run, "started_at", at));
    statement.bind(11, optional_text(run, "finished_at", at));
    statement.bind(12, common::dump_json(events));
    statement.bind(
        13, common::dump_json(structure_or(run, "diagnostics", json::value_t::object, json::object(), at)));
    statement.bind(14, optional_integer(run, "compacted_message_count", at));
    statement.bind(15, optional_text(run, "thread_summary", at));
    statement.bind(16, optional_integer(run, "detected_context_window", at));
    statement.run();
    statement.reset();
  }
}

void ChatImporter::add_memory(const json& memory) {
  const std::string where = "memory";
  require_object(memory, where);
  std::string memory_id = required_text(memory, "memory_id", where);
  while (exists(m_connection, "SELECT 1 FROM memories WHERE memory_id = ?1", memory_id)) {
    memory_id = "mem-" + common::random_alphanumeric(20);
  }
  const auto embedding = memory.find("embedding");
  auto statement = m_connection.prepare(
      "INSERT INTO memories (memory_id, user_id, memory, source, kind, created_at, embedding_model, "
      "embedding_json) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  statement.bind(1, memory_id).bind(2, m_user_id);
  statement.bind(3, required_text(memory, "memory", where));
  statement.bind(4, text_or(memory, "source", "manual", where));
  statement.bind(5, text_or(memory, "kind", "memory_note", where));
  statement.bind(6, required_text(memory, "created_at", where));
  statement.bind(7, optional_text(memory, "embedding_model", where));
  statement.bind(8, embedding != memory.end() && !embedding->is_null()
                        ? std::optional<std::string>(common::dump_json(*embedding))
                        : std::nullopt);
  statement.run();
}

} // namespace kavri::exports
