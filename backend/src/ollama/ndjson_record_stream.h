#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kavri::ollama {

// Cuts one of Ollama's NDJSON streams into JSON records as bytes arrive. A line
// that is not a JSON object, or a record {"error": ...}, ends the stream with
// an error; the streams differ only in what their records mean.
class NdjsonRecordStream {
public:
  using RecordHandler = std::function<void(const nlohmann::json& record)>;

  NdjsonRecordStream(std::string invalid_line_message, RecordHandler on_record)
      : m_invalid_line_message(std::move(invalid_line_message)), m_on_record(std::move(on_record)) {}

  // False once the stream reported an error; error() then holds it.
  bool feed(std::string_view bytes);
  // Processes a last line without a line break.
  void finish();

  const std::optional<std::string>& error() const { return m_error; }

private:
  void process_line(std::string_view line);

  std::string m_invalid_line_message;
  RecordHandler m_on_record;
  std::string m_pending;
  std::optional<std::string> m_error;
};

// A string field of a record, or empty when it is absent or not a string.
std::string text_field(const nlohmann::json& record, const char* name);

} // namespace kavri::ollama
