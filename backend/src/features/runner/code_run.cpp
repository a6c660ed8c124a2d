#include "features/runner/code_run.h"

namespace kavri::runner {

nlohmann::json runner_event(std::string_view type, nlohmann::json fields) {
  nlohmann::json event = fields;
  event["type"] = type;
  event["payload"] = std::move(fields);
  return event;
}

CodeRun::CodeRun(std::string run_id, std::string language, std::string engine)
    : m_run_id(std::move(run_id)), m_language(std::move(language)), m_engine(std::move(engine)) {}

void CodeRun::add_output(OutputStream stream, std::string chunk) {
  if (chunk.empty())
    return;
  m_events.append(runner_event("output", {{"stream", stream == OutputStream::Stdout ? "stdout" : "stderr"},
                                          {"chunk", std::move(chunk)}}));
}

void CodeRun::finish(int exit_code, std::chrono::milliseconds duration) {
  m_events.finish_with(runner_event("exit", {{"code", exit_code}, {"duration_ms", duration.count()}}));
}

} // namespace kavri::runner
