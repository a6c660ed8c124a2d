#pragma once

#include "ollama/cancel_signal.h"
#include "ollama/pull_stream_reader.h"
#include "service/event_log.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace kavri::models_pull {

// One pull from Ollama: its "pull_progress" events, then exactly one
// "pull_completed" or "pull_failed".
class ModelPull {
public:
  ModelPull(std::string pull_id, std::string model);

  const std::string& pull_id() const { return m_pull_id; }
  const std::string& model() const { return m_model; }
  ollama::CancelSignal& cancel_signal() { return m_cancel; }

  // Called only from the pulling thread. Ollama sends a line per few
  // kilobytes; a line becomes an event only when its status or whole percent
  // changes, a layer completes, or some time has passed, so a long pull's log
  // stays small and what a reader sees is never more than a percent behind,
  // even when the download stalls.
  void add_progress(const ollama::PullProgress& progress);
  void complete();
  void fail(const std::string& error);

  const service::EventLog& events() const { return m_events; }
  bool finished() const { return m_events.finished(); }

private:
  std::string m_pull_id;
  std::string m_model;
  ollama::CancelSignal m_cancel;
  service::EventLog m_events;
  bool m_reported_progress = false;
  std::string m_last_status;
  int m_last_percent = -1;
  std::chrono::steady_clock::time_point m_last_progress_at;
};

} // namespace kavri::models_pull
