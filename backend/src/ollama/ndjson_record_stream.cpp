#include "ollama/ndjson_record_stream.h"

namespace kavri::ollama {

bool NdjsonRecordStream::feed(std::string_view bytes) {
  m_pending.append(bytes);
  std::size_t start = 0;
  while (!m_error) {
    const std::size_t end = m_pending.find('\n', start);
    if (end == std::string::npos) {
      break;
    }
    process_line(std::string_view(m_pending).substr(start, end - start));
    start = end + 1;
  }
  m_pending.erase(0, start);
  return !m_error;
}

void NdjsonRecordStream::finish() {
  if (!m_error && !m_pending.empty()) {
    process_line(m_pending);
  }
  m_pending.clear();
}

void NdjsonRecordStream::process_line(std::string_view line) {
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
    return;
  }
  const auto record = nlohmann::json::parse(line, nullptr, false);
  if (!record.is_object()) {
    m_error = m_invalid_line_message;
    return;
  }
  if (const auto error = record.find("error"); error != record.end()) {
    m_error = error->is_string() ? error->get<std::string>() : error->dump();
    return;
  }
  m_on_record(record);
}

std::string text_field(const nlohmann::json& record, const char* name) {
  const auto found = record.find(name);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace kavri::ollama
