#pragma once

#include "service/event_log.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace kavri::runner {

enum class OutputStream { Stdout, Stderr };

// One sandboxed run: its "output" events, then exactly one "exit" event.
class CodeRun {
public:
  CodeRun(std::string run_id, std::string language, std::string engine = "docker");

  const std::string& run_id() const { return m_run_id; }
  const std::string& language() const { return m_language; }
  const std::string& engine() const { return m_engine; }

  void add_output(OutputStream stream, std::string chunk);
  // Appends the exit event once; later calls are ignored.
  void finish(int exit_code, std::chrono::milliseconds duration);

  const service::EventLog& events() const { return m_events; }
  bool finished() const { return m_events.finished(); }

private:
  std::string m_run_id;
  std::string m_language;
  std::string m_engine;
  service::EventLog m_events;
};

// Runner events carry their fields both at the top level and in a payload
// object, so they read like the chat runs' events too.
nlohmann::json runner_event(std::string_view type, nlohmann::json fields);

} // namespace kavri::runner
