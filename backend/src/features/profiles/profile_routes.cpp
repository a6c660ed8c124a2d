#include "features/profiles/profile_routes.h"

#include "common/clock.h"
#include "common/domain_error.h"
#include "common/text.h"
#include "features/profiles/password_hash.h"
#include "features/profiles/unlock_attempts.h"
#include "features/profiles/unlock_backoff.h"
#include "http/api_error.h"
#include "http/json_fields.h"
#include "http/response.h"
#include "http/router.h"
#include "service/profile_id.h"
#include "store/profile_repository.h"
#include "store/unlock_failure_repository.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace kavri::features {

namespace {

using store::profiles::ProfileRecord;

nlohmann::json profile_record(const ProfileRecord& profile, const service::ProfileGate& gate) {
  const bool protected_by_password = profile.password_hash.has_value();
  return {{"user_id", profile.user_id},
          {"protection", protected_by_password ? "password" : "none"},
          {"locked", gate.is_locked(profile.user_id, protected_by_password)},
          {"created_at", profile.created_at}};
}

// null or absent means passwordless; an empty text is refused rather than
// silently creating an unprotected profile.
std::optional<std::string> password_field(const nlohmann::json& body) {
  auto password = http::optional_string(body, "password");
  if (password && password->empty()) {
    throw common::invalid("Field 'password' must not be empty; send null for no password.");
  }
  return password;
}

http::Response list_profiles(service::Services& services) {
  const auto profiles = services.database.read(
      [](store::Connection& connection) { return store::profiles::list_profiles(connection); });
  auto records = nlohmann::json::array();
  for (const auto& profile : profiles) {
    records.push_back(profile_record(profile, services.profiles));
  }
  return http::json_response(records);
}

http::Response create_profile(service::Services& services, const http::Request& request) {
  const auto body = request.json_object_body();
  const std::string user_id = service::validate_profile_id(http::required_string(body, "user_id"));
  const auto password = password_field(body);
  // Hash before taking the database: it is deliberately slow.
  const std::optional<std::string> hash =
      password ? std::optional<std::string>(hash_password(*password)) : std::nullopt;
  const ProfileRecord profile{user_id, hash, common::strictly_increasing_now_iso8601_utc()};
  const bool created = services.database.write(
      [&](store::Connection& connection) { return store::profiles::create_profile(connection, profile); });
  if (!created) {
    throw common::conflict("Profile '" + user_id + "' already exists.");
  }
  if (hash) {
    // Whoever just chose the password is using the profile.
    services.profiles.mark_unlocked(user_id);
  }
  return http::json_response(profile_record(profile, services.profiles));
}

http::Response too_many_attempts(const std::string& user_id, std::chrono::seconds wait) {
  auto response = http::json_response({{"detail", "Too many wrong passwords for profile '" + user_id +
                                                      "'. Try again in " + wait_in_words(wait) + "."},
                                       {"retry_after_seconds", wait.count()}},
                                      429);
  response.headers.emplace_back("Retry-After", std::to_string(wait.count()));
  return response;
}

http::Response unlock_profile(service::Services& services, UnlockAttempts& attempts,
                              const http::Request& request) {
  const auto body = request.json_object_body();
  const auto password = http::optional_string(body, "password");
  const ProfileRecord profile = services.profiles.require_profile(request.path_parameter("user_id"));
  const std::string& user_id = profile.user_id;
  if (profile.password_hash) {
    if (!password || password->empty()) {
      throw common::unauthorized("A password is required to unlock profile '" + user_id + "'.");
    }
    const auto verdict =
        attempts.attempt(user_id, [&] { return password_matches(*profile.password_hash, *password); });
    switch (verdict.outcome) {
    case UnlockVerdict::Outcome::must_wait:
      return too_many_attempts(user_id, verdict.wait);
    case UnlockVerdict::Outcome::wrong_password:
      throw common::unauthorized(
          "Wrong password for profile '" + user_id + "'." +
          (verdict.wait.count() > 0 ? " Try again in " + wait_in_words(verdict.wait) + "." : std::string()));
    case UnlockVerdict::Outcome::accepted:
      services.profiles.mark_unlocked(user_id);
      break;
    }
  }
  return http::json_response(profile_record(profile, services.profiles));
}

http::Response lock_profile(service::Services& services, const http::Request& request) {
  const ProfileRecord profile = services.profiles.require_profile(request.path_parameter("user_id"));
  const std::string& user_id = profile.user_id;
  if (!profile.password_hash) {
    throw common::conflict("Profile '" + user_id + "' has no password, so it cannot be locked.");
  }
  services.profiles.mark_locked(user_id);
  return http::json_response(profile_record(profile, services.profiles));
}

http::Response delete_profile(service::Services& services, const http::Request& request) {
  const std::string user_id = services.profiles.require_profile(request.path_parameter("user_id")).user_id;
  const auto confirmation = request.query_value("confirmation_user_id");
  if (!confirmation) {
    throw common::invalid("Query 'confirmation_user_id' is required and must repeat the profile id.");
  }
  if (common::trim(*confirmation) != user_id) {
    throw http::bad_request(
        "Query 'confirmation_user_id' does not match the profile id; nothing was deleted.");
  }
  const bool deleted = services.database.erase(
      [&](store::Connection& connection) { return store::profiles::delete_profile(connection, user_id); });
  if (!deleted) {
    throw common::not_found("Profile '" + user_id + "' was not found.");
  }
  services.profiles.mark_locked(user_id);
  return http::json_response({{"deleted", true}, {"user_id", user_id}});
}

} // namespace

void register_profile_routes(service::FeatureRegistry& registry) {
  auto& services = registry.services;
  auto& router = registry.router;
  router.get("/users", [&services](const http::Request&) { return list_profiles(services); });
  router.post("/users",
              [&services](const http::Request& request) { return create_profile(services, request); });
  auto attempts = std::make_shared<UnlockAttempts>(services.database);
  // A restore brings back older profiles: every protected one needs its
  // password again, and no wait for password guesses gets shorter.
  auto counted_before_restore =
      std::make_shared<std::map<std::string, store::unlock_failures::UnlockFailures>>();
  services.data_replacement.take_part(
      {"unlocked profiles",
       [&services, counted_before_restore] {
         *counted_before_restore = services.database.read(
             [](store::Connection& connection) { return store::unlock_failures::all_counted(connection); });
       },
       [&services, counted_before_restore] {
         services.profiles.lock_all();
         services.database.write([&](store::Connection& connection) {
           for (const auto& [user_id, failures] : *counted_before_restore) {
             store::unlock_failures::keep_at_least(connection, user_id, failures);
           }
         });
       }});
  router.post("/users/{user_id}/unlock", [&services, attempts](const http::Request& request) {
    return unlock_profile(services, *attempts, request);
  });
  router.post("/users/{user_id}/lock",
              [&services](const http::Request& request) { return lock_profile(services, request); });
  router.remove("/users/{user_id}",
                [&services](const http::Request& request) { return delete_profile(services, request); });
}

} // namespace kavri::features
