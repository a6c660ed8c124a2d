#include "features/runs/stored_run.h"

namespace kavri::runs {

nlohmann::json run_record_json(const StoredRun& run) {
  nlohmann::json record = {
      {"run_id", run.run_id},
      {"user_id", run.user_id},
      {"thread_id", run.thread_id},
      {"thread_title", run.thread_title},
      {"mode", run.mode},
      {"status", run.status},
      {"vude_model", run.vude_model},
      {"temperature", run.temperature ? nlohmann::json(*run.temperature) : nlohmann::json(nullptr)},
      {"reasoning_mode", run.reasoning_mode},
      {"started_at", run.started_at},
      {"prompt", run.prompt},
      {"events", run.events},
      {"diagnostics", run.diagnostics},
  };
  if (run.error) {
    record["error"] = *run.error;
  }
  if (run.compacted_message_count) {
    record["compacted_message_count"] = *run.compacted_message_count;
  }
  if (run.thread_summary) {
    record["thread_summary"] = *run.thread_summary;
  }
  if (run.detected_context_window) {
    record["detected_context_window"] = *run.detected_context_window;
  }
  return record;
}

std::string status_while_live(const std::string& stored_status, bool cancel_requested) {
  const bool ended = stored_status == run_status::completed || stored_status == run_status::failed ||
                     stored_status == run_status::cancelled;
  if (!ended) {
    return stored_status;
  }
  return cancel_requested ? run_status::cancelling : run_status::running;
}

} // namespace kavri::runs
