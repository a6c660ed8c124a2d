#include "features/export/export_routes.h"

#include "common/clock.h"
#include "common/domain_error.h"
#include "common/text.h"
#include "features/export/export_repository.h"
#include "features/export/export_writer.h"
#include "features/export/file_import.h"
#include "features/export/file_names.h"
#include "features/export/markdown_chat.h"
#include "http/api_error.h"
#include "http/query_parameters.h"
#include "http/response.h"
#include "http/router.h"
#include "service/profile_id.h"
#include "service/thread_id.h"

namespace kavri::features {

namespace {

// An export of everything, read back: attachments travel inside it, so it
// may be far larger than any other request.
constexpr std::size_t import_body_limit_bytes = std::size_t{512} * 1024 * 1024;

enum class ExportKind { json, markdown };

ExportKind export_kind(const http::Request& request) {
  const std::string format = request.query_value("format").value_or("json");
  if (format == "json") {
    return ExportKind::json;
  }
  if (format == "markdown") {
    return ExportKind::markdown;
  }
  throw common::invalid("Query 'format' must be \"json\" or \"markdown\".");
}

// Every profile, refusing when any is locked: an export of everything would
// otherwise carry a locked profile's chats out.
std::vector<std::string> every_profile(service::Services& services) {
  const auto profiles =
      services.database.read([](store::Connection& connection) { return exports::profile_keys(connection); });
  std::vector<std::string> user_ids;
  std::string locked;
  for (const auto& profile : profiles) {
    if (services.profiles.is_locked(profile.user_id, profile.password_protected)) {
      locked += (locked.empty() ? "'" : ", '") + profile.user_id + "'";
    }
    user_ids.push_back(profile.user_id);
  }
  if (!locked.empty()) {
    throw http::ApiError(403, "Unlock every profile before exporting everything; locked: " + locked + ".");
  }
  return user_ids;
}

struct ExportRequest {
  exports::ExportScope scope;
  // What the download is named after: the chat's title, the profile, or everything.
  std::string name_part;
};

ExportRequest export_request(service::Services& services, const http::Request& request) {
  const auto raw_user_id = http::optional_user_id(request);
  const auto thread_id = request.query_value("thread_id");
  if (!raw_user_id) {
    if (thread_id) {
      throw common::invalid("Query 'thread_id' needs the chat's profile in 'user_id'.");
    }
    return {{every_profile(services), std::nullopt}, "vude-export"};
  }
  const std::string user_id = services.profiles.require_accessible(*raw_user_id);
  const std::string profile_part = exports::safe_name_part(user_id, "profile");
  if (!thread_id) {
    return {{{user_id}, std::nullopt}, profile_part};
  }
  service::validate_thread_id(*thread_id);
  const auto chat = services.database.read([&](store::Connection& connection) -> std::optional<std::string> {
    const auto key = exports::find_chat_key(connection, user_id, *thread_id);
    if (!key) {
      return std::nullopt;
    }
    auto statement = connection.prepare("SELECT title FROM threads WHERE id = ?1");
    statement.bind(1, key->id);
    return statement.step() ? statement.text(0) : std::string();
  });
  if (!chat) {
    throw service::unknown_chat(*thread_id);
  }
  return {{{user_id}, *thread_id},
          profile_part + "-" + exports::safe_name_part(chat->empty() ? *thread_id : *chat, "chat")};
}

void offer_download(http::Response& response, const std::string& file_name) {
  response.headers.emplace_back("Content-Disposition", exports::attachment_disposition(file_name));
  // The page reads the name from a cross-origin answer.
  response.headers.emplace_back("Access-Control-Expose-Headers", "Content-Disposition");
}

http::Response single_chat_markdown(service::Services& services, const ExportRequest& wanted) {
  const auto chat = services.database.read([&](store::Connection& connection) {
    const auto key =
        exports::find_chat_key(connection, wanted.scope.user_ids.front(), *wanted.scope.thread_id);
    return key ? exports::chat_document(connection, key->id) : std::nullopt;
  });
  if (!chat) {
    throw service::unknown_chat(*wanted.scope.thread_id);
  }
  http::Response response;
  response.content_type = "text/markdown; charset=utf-8";
  response.body = exports::chat_markdown(*chat);
  return response;
}

http::Response export_data(service::Services& services, const http::Request& request) {
  const ExportKind kind = export_kind(request);
  ExportRequest wanted = export_request(services, request);
  const std::string exported_at = common::now_iso8601_utc();
  auto& database = services.database;
  http::Response response;
  std::string extension;
  if (kind == ExportKind::json) {
    response = http::streamed_response("application/json", [&database, scope = wanted.scope, exported_at](
                                                               const http::Response::WriteBytes& write) {
      exports::write_json_export(database, scope, exported_at, write);
    });
    extension = "json";
  } else if (wanted.scope.thread_id) {
    response = single_chat_markdown(services, wanted);
    extension = "md";
  } else {
    response = http::streamed_response(
        "application/zip", [&database, scope = wanted.scope](const http::Response::WriteBytes& write) {
          exports::write_markdown_archive(database, scope, write);
        });
    extension = "zip";
  }
  offer_download(response, exports::download_file_name(wanted.name_part, exported_at, extension));
  return response;
}

bool is_json_content_type(const http::Request& request) {
  const std::string type = common::to_lower_ascii(request.header("content-type").value_or(""));
  return type.substr(0, type.find(';')) == "application/json";
}

exports::ImportDestination import_destination(service::Services& services, const http::Request& request) {
  const auto raw_user_id = http::optional_user_id(request);
  const auto new_profile = request.query_value("new_profile");
  if (raw_user_id.has_value() == new_profile.has_value()) {
    throw common::invalid(
        "Give either 'user_id' (import into that profile) or 'new_profile' (a name for a new "
        "profile), not both or neither.");
  }
  if (raw_user_id) {
    return {services.profiles.require_accessible(*raw_user_id), false};
  }
  return {service::validate_profile_id(*new_profile), true};
}

http::Response import_data(service::Services& services, const http::Request& request) {
  if (!is_json_content_type(request)) {
    throw http::ApiError(415, "Send the file as the request body with Content-Type application/json.");
  }
  const auto destination = import_destination(services, request);
  const auto counts = request.body_file
                          ? exports::import_file(services.database, destination, request.body_file.get())
                          : exports::import_file(services.database, destination, request.body);
  return http::json_response({{"user_id", destination.user_id},
                              {"chats_imported", counts.chats},
                              {"messages_imported", counts.messages}});
}

} // namespace

void register_export_routes(service::FeatureRegistry& registry) {
  auto& services = registry.services;
  auto& router = registry.router;
  router.get("/export", [&services](const http::Request& request) { return export_data(services, request); });
  router.post("/import",
              [&services](const http::Request& request) { return import_data(services, request); });
  router.set_body_limit("POST", "/import", import_body_limit_bytes);
  router.set_body_in_file("POST", "/import");
}

} // namespace kavri::features
