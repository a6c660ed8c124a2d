#include "ollama/chat_stream_reader.h"

#include "ollama/ollama_json.h"

#include <nlohmann/json.hpp>

namespace kavri::ollama {

namespace {

std::optional<std::int64_t> count_field(const nlohmann::json& record, const char* name) {
  const auto found = record.find(name);
  if (found == record.end() || !found->is_number_integer()) {
    return std::nullopt;
  }
  return found->get<std::int64_t>();
}

} // namespace

ChatStreamReader::ChatStreamReader(const ChatCallbacks& callbacks)
    : m_callbacks(callbacks),
      m_records("Ollama sent an answer that is not valid JSON.",
                [this](const nlohmann::json& record) { read_record(record); }) {}

void ChatStreamReader::read_record(const nlohmann::json& record) {
  if (const auto message = record.find("message"); message != record.end() && message->is_object()) {
    const std::string thinking = text_field(*message, "thinking");
    if (!thinking.empty()) {
      m_outcome.thinking += thinking;
      if (m_callbacks.on_thinking) {
        m_callbacks.on_thinking(thinking);
      }
    }
    for (auto& call : tool_calls_from(*message)) {
      m_outcome.tool_calls.push_back(std::move(call));
    }
    const std::string content = text_field(*message, "content");
    if (!content.empty()) {
      m_outcome.content += content;
      if (m_callbacks.on_content) {
        m_callbacks.on_content(content);
      }
    }
  }
  if (const auto done = record.find("done");
      done != record.end() && done->is_boolean() && done->get<bool>()) {
    m_saw_done = true;
    m_outcome.eval_count = count_field(record, "eval_count");
    m_outcome.eval_duration_ns = count_field(record, "eval_duration");
    m_outcome.prompt_eval_count = count_field(record, "prompt_eval_count");
    m_outcome.prompt_eval_duration_ns = count_field(record, "prompt_eval_duration");
    m_outcome.load_duration_ns = count_field(record, "load_duration");
    m_outcome.total_duration_ns = count_field(record, "total_duration");
    m_outcome.done_reason = text_field(record, "done_reason");
  }
}

} // namespace kavri::ollama
