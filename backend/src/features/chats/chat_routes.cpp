#include "features/chats/chat_routes.h"

#include "common/domain_error.h"
#include "common/random_id.h"
#include "common/text.h"
#include "http/json_fields.h"
#include "http/query_parameters.h"
#include "http/response.h"
#include "http/router.h"
#include "service/chat_title.h"
#include "service/thread_id.h"
#include "store/chat_repository.h"

namespace kavri::features {

namespace {

namespace chats = store::chats;

store::ThreadRecord require_thread(store::Connection& connection, const std::string& user_id,
                                   const std::string& thread_id) {
  auto thread = chats::find_thread(connection, user_id, thread_id);
  if (!thread) {
    throw service::unknown_chat(thread_id);
  }
  return *thread;
}

http::Response list_threads(service::Services& services, const http::Request& request) {
  const auto raw_user_id = http::optional_user_id(request);
  if (!raw_user_id) {
    return http::json_response(nlohmann::json::array());
  }
  const std::string user_id = services.profiles.require_accessible(*raw_user_id);
  const auto threads = services.database.read(
      [&](store::Connection& connection) { return chats::list_threads(connection, user_id); });
  auto records = nlohmann::json::array();
  for (const auto& thread : threads) {
    records.push_back(thread.to_json());
  }
  return http::json_response(records);
}

http::Response read_history(service::Services& services, const http::Request& request) {
  const std::string thread_id = service::validate_thread_id(request.path_parameter("thread_id"));
  const auto raw_user_id = http::optional_user_id(request);
  if (!raw_user_id) {
    return http::json_response(nlohmann::json::array());
  }
  const std::string user_id = services.profiles.require_accessible(*raw_user_id);
  // A chat the profile has not saved yet ("main" before its first prompt, a
  // new chat) reads as empty: the interface reads every chat it opens.
  const auto messages = services.database.read([&](store::Connection& connection) {
    const auto thread = chats::find_thread(connection, user_id, thread_id);
    return thread ? chats::history(connection, thread->id) : std::vector<store::MessageRecord>{};
  });
  auto records = nlohmann::json::array();
  for (const auto& message : messages) {
    records.push_back(message.to_json());
  }
  return http::json_response(records);
}

http::Response rename_thread(service::Services& services, const http::Request& request) {
  const std::string thread_id = service::validate_thread_id(request.path_parameter("thread_id"));
  const auto body = request.json_object_body();
  const std::string user_id = services.profiles.require_accessible(http::required_string(body, "user_id"));
  const std::string title = service::validate_chat_title(http::required_string(body, "title"), "title");
  const auto thread = services.database.write([&](store::Connection& connection) {
    const auto existing = require_thread(connection, user_id, thread_id);
    chats::rename_thread(connection, existing.id, title);
    return *chats::find_thread_by_id(connection, existing.id);
  });
  return http::json_response(thread.to_json());
}

http::Response duplicate_thread(service::Services& services, const http::Request& request) {
  const std::string thread_id = service::validate_thread_id(request.path_parameter("thread_id"));
  const auto body = request.json_object_body();
  const std::string user_id = services.profiles.require_accessible(http::required_string(body, "user_id"));
  const auto copy = services.database.write([&](store::Connection& connection) {
    const auto source = require_thread(connection, user_id, thread_id);
    return chats::copy_thread(connection, source, common::generate_thread_id(),
                              service::copy_title(source.title, source.thread_id, " (copy)"),
                              chats::CopyExtent::whole_history);
  });
  return http::json_response(copy.to_json());
}

http::Response branch_thread(service::Services& services, const http::Request& request) {
  const std::string thread_id = service::validate_thread_id(request.path_parameter("thread_id"));
  const auto body = request.json_object_body();
  const std::string user_id = services.profiles.require_accessible(http::required_string(body, "user_id"));
  const std::int64_t after_message_count = http::required_integer(body, "after_message_count");
  if (after_message_count < 0) {
    throw common::invalid("Field 'after_message_count' must not be negative.");
  }
  const auto branch = services.database.write([&](store::Connection& connection) {
    const auto source = require_thread(connection, user_id, thread_id);
    const std::int64_t available = chats::conversation_message_count(connection, source.id);
    if (after_message_count > available) {
      throw common::invalid("Field 'after_message_count' is " + std::to_string(after_message_count) +
                            ", but the chat has only " + std::to_string(available) + " messages.");
    }
    return chats::copy_thread(connection, source, common::generate_thread_id(),
                              service::copy_title(source.title, source.thread_id, " (branch)"),
                              chats::CopyExtent::conversation_prefix, after_message_count);
  });
  return http::json_response(branch.to_json());
}

// Deleting a chat that is already gone succeeds: the interface also deletes
// chats it has only drafted, which the backend never saw.
http::Response delete_thread(service::Services& services, const http::Request& request) {
  const auto body = request.json_object_body();
  const std::string user_id = services.profiles.require_accessible(http::required_string(body, "user_id"));
  const std::string thread_id = service::validate_thread_id(http::required_string(body, "thread_id"));
  const bool deleted = services.database.erase([&](store::Connection& connection) {
    const auto thread = chats::find_thread(connection, user_id, thread_id);
    return thread && chats::delete_thread(connection, thread->id);
  });
  return http::json_response({{"deleted", deleted}, {"thread_id", thread_id}, {"user_id", user_id}});
}

} // namespace

void register_chat_routes(service::FeatureRegistry& registry) {
  auto& services = registry.services;
  auto& router = registry.router;
  const auto bind = [&services](http::Response (*handler)(service::Services&, const http::Request&)) {
    return [&services, handler](const http::Request& request) { return handler(services, request); };
  };
  router.get("/threads", bind(list_threads));
  router.get("/threads/{thread_id}/history", bind(read_history));
  router.patch("/threads/{thread_id}/title", bind(rename_thread));
  router.post("/threads/{thread_id}/duplicate", bind(duplicate_thread));
  router.post("/threads/{thread_id}/branch", bind(branch_thread));
  router.post("/admin/reset/thread", bind(delete_thread));
}

} // namespace kavri::features
