#include "ollama/pull_stream_reader.h"

#include <nlohmann/json.hpp>

namespace kavri::ollama {

namespace {

std::optional<std::int64_t> byte_count(const nlohmann::json& record, const char* name) {
  const auto found = record.find(name);
  if (found == record.end() || !found->is_number() || found->get<double>() < 0) {
    return std::nullopt;
  }
  return found->get<std::int64_t>();
}

} // namespace

PullStreamReader::PullStreamReader(PullProgressCallback on_progress)
    : m_on_progress(std::move(on_progress)),
      m_records("Ollama sent a pull progress line that is not valid JSON.",
                [this](const nlohmann::json& record) { read_record(record); }) {}

void PullStreamReader::read_record(const nlohmann::json& record) {
  PullProgress progress{text_field(record, "status"), text_field(record, "digest"),
                        byte_count(record, "completed"), byte_count(record, "total")};
  if (progress.status == "success") {
    m_saw_success = true;
  }
  if (m_on_progress) {
    m_on_progress(progress);
  }
}

} // namespace kavri::ollama
