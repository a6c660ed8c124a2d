#include "features/runs/run_starter.h"

#include "common/clock.h"
#include "common/domain_error.h"
#include "common/random_id.h"
#include "common/text.h"
#include "features/runs/chat_access.h"
#include "features/runs/compaction.h"
#include "features/runs/run_store.h"
#include "features/runs/run_worker.h"
#include "service/thread_id.h"

namespace kavri::runs {

namespace {

constexpr const char* busy_chat_detail =
    "This chat already has a run in progress; wait for it or stop it first.";

std::string new_run_id() { return "run-" + common::random_alphanumeric(20); }

std::string chat_title_for(const ChatRunRequest& request) {
  const std::string given = common::trim(request.thread_title.value_or(""));
  if (!given.empty()) {
    return given;
  }
  if (!request.prompt.empty()) {
    return title_from_prompt(request.prompt);
  }
  return request.attachments.empty() ? std::string() : request.attachments[0].value("name", std::string());
}

// Registers the run, stores its beginning with `store`, and starts the worker;
// a failure to store leaves nothing registered.
template <typename StoreBeginning>
std::string launch(RunsContext& context, RunIdentity identity, StoreBeginning&& store_beginning) {
  auto run = context.registry.try_register(identity);
  if (!run) {
    throw common::conflict(busy_chat_detail);
  }
  RunPlan plan;
  try {
    plan = store_beginning();
  } catch (...) {
    context.registry.remove(identity.run_id);
    throw;
  }
  run->append(stage_changed_event(stage::queued));
  context.registry.start_worker([&context, run, plan] { work_on_run(context, run, plan); });
  return identity.run_id;
}

// A retry branches a chat so that it ends with the prompt being retried and
// then sends that prompt again; so does a user re-sending a prompt whose answer
// failed. That prompt is answered where it stands instead of being stored twice.
bool ends_with_same_unanswered_prompt(store::Connection& connection, std::int64_t thread_ref,
                                      const ChatRunRequest& request) {
  const auto last = chat_access::last_message(connection, thread_ref);
  if (!last) {
    return false;
  }
  if (last->role != "user" || last->kind || last->content != request.prompt) {
    return false;
  }
  const auto as_list = [](const nlohmann::json& attachments) {
    return attachments.is_array() ? attachments : nlohmann::json::array();
  };
  return as_list(last->attachments) == as_list(request.attachments);
}

} // namespace

std::string start_chat_run(RunsContext& context, const ChatRunRequest& request) {
  const std::string user_id = context.services.profiles.require_accessible(request.user_id);
  RunIdentity identity{new_run_id(), user_id, request.thread_id, "vude"};
  return launch(context, identity, [&] {
    const std::string now = common::now_iso8601_utc();
    return context.services.database.write([&](store::Connection& connection) {
      auto chat = chat_access::find_chat(connection, user_id, request.thread_id);
      if (!chat) {
        chat = chat_access::create_chat(connection, {user_id, request.thread_id, chat_title_for(request),
                                                     request.vude_model, request.temperature});
      } else if (chat->vude_model.empty()) {
        chat_access::bind_chat(connection, *chat, request.vude_model, request.temperature);
      }
      if (request.use_tools) {
        chat_access::set_use_tools(connection, *chat, *request.use_tools);
      }
      // A bound chat keeps the model and temperature of its first run.
      const std::optional<double> temperature =
          chat->temperature_recorded ? chat->temperature : request.temperature;
      run_store::insert(connection, {identity.run_id, chat->thread_ref, "vude", chat->vude_model, temperature,
                                     request.reasoning_mode, request.prompt, now});
      if (!ends_with_same_unanswered_prompt(connection, chat->thread_ref, request)) {
        chat_access::append_message(connection, chat->thread_ref,
                                    {"user", request.prompt, std::nullopt, identity.run_id, std::nullopt,
                                     request.attachments, std::nullopt});
      }
      chat_access::note_run(connection, chat->thread_ref, "vude", request.prompt, identity.run_id);
      return RunPlan{chat->thread_ref,
                     chat->vude_model,
                     temperature,
                     request.reasoning_mode,
                     request.prompt,
                     request.cross_vude_memory,
                     request.auto_compact_long_chats,
                     chat->use_tools};
    });
  });
}

std::string start_compaction_run(RunsContext& context, const std::string& raw_user_id,
                                 const std::string& thread_id) {
  const std::string user_id = context.services.profiles.require_accessible(raw_user_id);
  RunIdentity identity{new_run_id(), user_id, thread_id, "compact"};
  return launch(context, identity, [&] {
    const std::string now = common::now_iso8601_utc();
    return context.services.database.write([&](store::Connection& connection) {
      const auto chat = chat_access::find_chat(connection, user_id, thread_id);
      if (!chat) {
        throw service::unknown_chat(thread_id);
      }
      if (chat->vude_model.empty()) {
        throw common::conflict("This chat has no model yet, so there is nothing to compact.");
      }
      if (!plan_compaction(chat_access::history(connection, chat->thread_ref), 0)) {
        throw common::conflict("There is nothing new to compact in this chat.");
      }
      run_store::insert(connection, {identity.run_id, chat->thread_ref, "compact", chat->vude_model,
                                     chat->temperature, "off", "", now});
      chat_access::note_run(connection, chat->thread_ref, "compact", std::nullopt, identity.run_id);
      return RunPlan{chat->thread_ref, chat->vude_model, chat->temperature, "off", "", true, false};
    });
  });
}

} // namespace kavri::runs
