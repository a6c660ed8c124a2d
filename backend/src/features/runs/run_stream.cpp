#include "features/runs/run_stream.h"

#include "common/domain_error.h"
#include "features/runs/run_store.h"
#include "http/event_stream_writer.h"
#include "http/follow_event_log.h"

namespace kavri::runs {

namespace {

void replay_stored_run(const nlohmann::json& events, http::EventStreamWriter& writer) {
  bool ended = false;
  for (const auto& event : events) {
    if (!writer.send(event)) {
      return;
    }
    ended = ended || is_terminal(event);
  }
  // Every run ends with a terminal event; should a stored one lack it, say so
  // rather than leave the reader waiting for an end that will not come.
  if (!ended) {
    writer.send(run_failed_event("This run has no recorded end."));
  }
}

} // namespace

http::Response run_stream_response(RunsContext& context, const std::string& run_id) {
  const auto stored = context.services.database.read(
      [&](store::Connection& connection) { return run_store::find(connection, run_id); });
  auto live = context.registry.find(run_id);
  if (!stored && !live) {
    throw common::not_found("Unknown run: no run with this id.");
  }
  context.services.profiles.require_accessible(stored ? stored->user_id : live->identity().user_id);
  if (live) {
    return http::event_stream_response(
        [live](http::EventStreamWriter& writer) { http::follow_event_log(*live, writer); });
  }
  // Not live any more: the worker stored the run's end before it let go of it.
  const auto events = context.services.database.read(
      [&](store::Connection& connection) { return run_store::find(connection, run_id); });
  return http::event_stream_response(
      [events = events ? events->events : stored->events](http::EventStreamWriter& writer) {
        replay_stored_run(events, writer);
      });
}

} // namespace kavri::runs
