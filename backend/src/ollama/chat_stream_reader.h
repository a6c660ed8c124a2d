#pragma once

#include "ollama/ollama_types.h"

#include <optional>
#include <string>
#include <string_view>

namespace kavri::ollama {

// Cuts Ollama's NDJSON chat stream into records as bytes arrive, hands text
// pieces to the callbacks and gathers the answer and the final counts.
class ChatStreamReader {
public:
  explicit ChatStreamReader(const ChatCallbacks& callbacks) : m_callbacks(callbacks) {}

  // False once the stream reported an error; error() then holds it.
  bool feed(std::string_view bytes);
  // Processes a last line without a line break.
  void finish();

  bool saw_done() const { return m_saw_done; }
  const std::optional<std::string>& error() const { return m_error; }
  ChatOutcome& outcome() { return m_outcome; }

private:
  void process_line(std::string_view line);

  const ChatCallbacks& m_callbacks;
  std::string m_pending;
  bool m_saw_done = false;
  std::optional<std::string> m_error;
  ChatOutcome m_outcome;
};

} // namespace kavri::ollama
