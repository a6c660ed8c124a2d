#pragma once

#include "ollama/ndjson_record_stream.h"
#include "ollama/ollama_types.h"

#include <optional>
#include <string>
#include <string_view>

namespace kavri::ollama {

// Reads Ollama's chat stream as bytes arrive, hands text pieces to the
// callbacks and gathers the answer and the final counts.
class ChatStreamReader {
public:
  explicit ChatStreamReader(const ChatCallbacks& callbacks);

  // The record stream calls back into this reader, so it stays where it was made.
  ChatStreamReader(const ChatStreamReader&) = delete;
  ChatStreamReader& operator=(const ChatStreamReader&) = delete;

  // False once the stream reported an error; error() then holds it.
  bool feed(std::string_view bytes) { return m_records.feed(bytes); }
  // Processes a last line without a line break.
  void finish() { m_records.finish(); }

  bool saw_done() const { return m_saw_done; }
  const std::optional<std::string>& error() const { return m_records.error(); }
  ChatOutcome& outcome() { return m_outcome; }

private:
  void read_record(const nlohmann::json& record);

  const ChatCallbacks& m_callbacks;
  NdjsonRecordStream m_records;
  bool m_saw_done = false;
  ChatOutcome m_outcome;
};

} // namespace kavri::ollama
