#pragma once

#include "ollama/ndjson_record_stream.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kavri::ollama {

// One progress line of Ollama's /api/pull stream. Byte counts are present
// only while a layer is being downloaded.
struct PullProgress {
  std::string status;
  std::string digest;
  std::optional<std::int64_t> completed;
  std::optional<std::int64_t> total;
};

using PullProgressCallback = std::function<void(const PullProgress& progress)>;

enum class PullEnd { succeeded, cancelled };

// Reads Ollama's pull stream into progress lines as bytes arrive. The
// stream says it is done with the status "success"; an {"error": ...} line
// ends it with Ollama's text.
class PullStreamReader {
public:
  explicit PullStreamReader(PullProgressCallback on_progress);

  // The record stream calls back into this reader, so it stays where it was made.
  PullStreamReader(const PullStreamReader&) = delete;
  PullStreamReader& operator=(const PullStreamReader&) = delete;

  // False once the stream reported an error; error() then holds it.
  bool feed(std::string_view bytes) { return m_records.feed(bytes); }
  // Processes a last line without a line break.
  void finish() { m_records.finish(); }

  bool saw_success() const { return m_saw_success; }
  const std::optional<std::string>& error() const { return m_records.error(); }

private:
  void read_record(const nlohmann::json& record);

  PullProgressCallback m_on_progress;
  NdjsonRecordStream m_records;
  bool m_saw_success = false;
};

} // namespace kavri::ollama
