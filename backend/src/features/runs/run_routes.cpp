#include "features/runs/run_routes.h"

#include "common/clock.h"
#include "common/domain_error.h"
#include "common/log.h"
#include "features/runs/chat_access.h"
#include "features/runs/chat_context.h"
#include "features/runs/chat_models.h"
#include "features/runs/run_starter.h"
#include "features/runs/run_store.h"
#include "features/runs/run_stream.h"
#include "http/json_fields.h"
#include "http/query_parameters.h"
#include "http/router.h"
#include "service/thread_id.h"

#include <memory>

namespace kavri::runs {

namespace {

constexpr const char* interrupted_run_error =
    "The backend stopped before this run finished (it was closed or crashed); send the prompt again.";

http::Response run_started(const std::string& run_id) { return http::json_response({{"run_id", run_id}}); }

StoredRun run_or_not_found(RunsContext& context, const std::string& run_id) {
  auto stored = context.services.database.read(
      [&](store::Connection& connection) { return run_store::find(connection, run_id); });
  if (!stored) {
    throw common::not_found("Unknown run: no run with this id.");
  }
  context.services.profiles.require_accessible(stored->user_id);
  return std::move(*stored);
}

// A run still at work shows the events it has so far, and is not over yet.
nlohmann::json current_run_record(RunsContext& context, StoredRun run) {
  if (const auto live = context.registry.find(run.run_id)) {
    run.events = merge_text_events(live->all_events());
    run.status = status_while_live(run.status, live->cancel_requested());
    if (run.status != run_status::failed) {
      run.error.reset();
    }
  }
  return run_record_json(run);
}

// A chat the profile has not saved yet (the interface's "main" before its
// first prompt, a chat just created in the list) is nothing, not an error:
// the interface reads every chat it opens, and it reads as empty.
std::optional<ChatBinding> saved_chat(RunsContext& context, const std::string& raw_user_id,
                                      const std::string& thread_id) {
  const std::string user_id = context.services.profiles.require_accessible(raw_user_id);
  return context.services.database.read(
      [&](store::Connection& connection) { return chat_access::find_chat(connection, user_id, thread_id); });
}

http::Response cancel_run(RunsContext& context, const std::string& run_id) {
  const StoredRun stored = run_or_not_found(context, run_id);
  const auto live = context.registry.find(run_id);
  // Cancelling a run that has ended (or is already stopping) changes nothing.
  if (!live || !live->request_cancel(stage_changed_event(stage::stopping))) {
    return http::json_response({{"run_id", run_id}, {"status", stored.status}});
  }
  context.services.database.write(
      [&](store::Connection& connection) { run_store::mark_cancelling(connection, run_id); });
  return http::json_response({{"run_id", run_id}, {"status", run_status::cancelling}});
}

bool run_asked_for_call(const StoredRun& run, const std::string& call_id) {
  for (const auto& event : run.events) {
    if (event.value("type", std::string()) == event_type::tool_call_requested &&
        event["payload"].value("call_id", std::string()) == call_id) {
      return true;
    }
  }
  return false;
}

http::Response decide_tool_call(RunsContext& context, const std::string& run_id, const std::string& call_id,
                                const nlohmann::json& body) {
  const std::string word = http::required_string(body, "decision");
  const auto decision = tool_decision_from(word);
  if (!decision) {
    throw common::invalid("decision must be \"allow_once\", \"allow_chat\" or \"deny\".");
  }
  const StoredRun stored = run_or_not_found(context, run_id);
  const auto live = context.registry.find(run_id);
  const char* over = "This run is over; its tool calls can no longer be decided.";
  if (!live) {
    if (run_asked_for_call(stored, call_id)) {
      throw common::conflict(over);
    }
    throw common::not_found("Unknown tool call: this run asked for no call with this id.");
  }
  if (live->cancel_requested()) {
    throw common::conflict(over);
  }
  switch (live->approvals().decide(call_id, *decision)) {
  case ToolApprovals::Answer::unknown_call:
    throw common::not_found("Unknown tool call: this run asked for no call with this id.");
  case ToolApprovals::Answer::already_decided:
    throw common::conflict("This tool call was already decided.");
  case ToolApprovals::Answer::accepted:
    break;
  }
  return http::json_response({{"call_id", call_id}, {"decision", tool_decision_name(*decision)}});
}

} // namespace

void register_run_routes(service::FeatureRegistry& registry) {
  auto context = std::make_shared<RunsContext>(registry.services);
  auto& router = registry.router;

  registry.on_startup("mark interrupted runs failed", [context] {
    const int count = context->services.database.write([&](store::Connection& connection) {
      return run_store::fail_unfinished(connection, interrupted_run_error, common::now_iso8601_utc());
    });
    if (count > 0) {
      common::log_info("marked " + std::to_string(count) + " interrupted run(s) as failed");
    }
  });
  registry.on_shutdown("stop runs", [context] { context->registry.cancel_all_and_wait(); });
  registry.services.data_replacement.take_part(
      {"chat runs",
       [context] {
         context->registry.hold_back_and_end_all(
             "Kavri is restoring a backup; send the prompt again when the restore is done.");
       },
       [context] {
         // A copy taken while a run was at work holds it unfinished.
         try {
           context->services.database.write([&](store::Connection& connection) {
             run_store::fail_unfinished(connection, interrupted_run_error, common::now_iso8601_utc());
           });
         } catch (const std::exception& error) {
           common::log_error(std::string("could not mark restored unfinished runs failed: ") + error.what());
         }
         context->registry.let_runs_start();
       }});

  router.get("/models", [context](const http::Request&) {
    return http::json_response(installed_chat_models(*context));
  });

  router.post("/vude", [context](const http::Request& request) {
    return run_started(start_chat_run(*context, parse_chat_run_request(request.json_object_body())));
  });

  router.post("/threads/{thread_id}/compact", [context](const http::Request& request) {
    const auto body = request.json_object_body();
    const std::string user_id = http::required_string(body, "user_id");
    return run_started(start_compaction_run(*context, user_id, request.path_parameter("thread_id")));
  });

  for (const char* mode : {"vude", "compact"}) {
    router.get(std::string("/") + mode + "/stream/{run_id}", [context](const http::Request& request) {
      return run_stream_response(*context, request.path_parameter("run_id"));
    });
  }

  router.post("/runs/{run_id}/cancel", [context](const http::Request& request) {
    return cancel_run(*context, request.path_parameter("run_id"));
  });

  router.post("/runs/{run_id}/tool-calls/{call_id}/decision", [context](const http::Request& request) {
    return decide_tool_call(*context, request.path_parameter("run_id"), request.path_parameter("call_id"),
                            request.json_object_body());
  });

  router.get("/runs/{run_id}", [context](const http::Request& request) {
    return http::json_response(
        current_run_record(*context, run_or_not_found(*context, request.path_parameter("run_id"))));
  });

  router.get("/threads/{thread_id}/runs", [context](const http::Request& request) {
    const auto user_id = http::optional_user_id(request);
    if (!user_id) {
      return http::json_response(nlohmann::json::array());
    }
    const auto chat =
        saved_chat(*context, *user_id, service::validate_thread_id(request.path_parameter("thread_id")));
    if (!chat) {
      return http::json_response(nlohmann::json::array());
    }
    const auto runs = context->services.database.read(
        [&](store::Connection& connection) { return run_store::for_thread(connection, chat->thread_ref); });
    nlohmann::json records = nlohmann::json::array();
    for (const auto& run : runs) {
      records.push_back(current_run_record(*context, run));
    }
    return http::json_response(records);
  });

  router.get("/threads/{thread_id}/context", [context](const http::Request& request) {
    const auto user_id = http::optional_user_id(request);
    if (!user_id) {
      return http::json_response(nlohmann::json::object());
    }
    const std::string thread_id = service::validate_thread_id(request.path_parameter("thread_id"));
    // An unsaved chat has no history and no model: the context of an empty chat.
    const ChatBinding chat = saved_chat(*context, *user_id, thread_id).value_or(ChatBinding{});
    return http::json_response(chat_context_record(*context, chat, *user_id, thread_id));
  });
}

} // namespace kavri::runs
