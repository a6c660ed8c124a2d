#include "features/profiles/profile_routes.h"

#include "features/profiles/password_hash.h"
#include "features/profiles/profile_id.h"
#include "http/api_error.h"
#include "http/json_fields.h"
#include "http/response.h"
#include "common/clock.h"
#include "common/text.h"

#include <optional>

namespace kavri::features {

namespace {

struct StoredProfile {
  std::string user_id;
  std::optional<std::string> password_hash;
  std::string created_at;
};

std::optional<StoredProfile> find_profile(store::Database& database, const std::string& user_id) {
  return database.read([&](store::Connection& connection) -> std::optional<StoredProfile> {
    auto statement =
        connection.prepare("SELECT user_id, password_hash, created_at FROM profiles WHERE user_id = ?1");
    statement.bind(1, user_id);
    if (!statement.step()) {
      return std::nullopt;
    }
    return StoredProfile{statement.text(0), statement.optional_text(1), statement.text(2)};
  });
}

StoredProfile require_profile(store::Database& database, const std::string& user_id) {
  auto profile = find_profile(database, user_id);
  if (!profile) {
    throw http::not_found("Profile '" + user_id + "' was not found.");
  }
  return *profile;
}

nlohmann::json profile_record(const StoredProfile& profile, const ProfileGate& gate) {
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
    throw http::unprocessable("Field 'password' must not be empty; send null for no password.");
  }
  return password;
}

http::Response list_profiles(app::Services& services) {
  const auto profiles = services.database.read([](store::Connection& connection) {
    std::vector<StoredProfile> rows;
    auto statement = connection.prepare(
        "SELECT user_id, password_hash, created_at FROM profiles ORDER BY created_at, user_id");
    while (statement.step()) {
      rows.push_back({statement.text(0), statement.optional_text(1), statement.text(2)});
    }
    return rows;
  });
  auto records = nlohmann::json::array();
  for (const auto& profile : profiles) {
    records.push_back(profile_record(profile, services.profiles));
  }
  return http::json_response(records);
}

http::Response create_profile(app::Services& services, const http::Request& request) {
  const auto body = request.json_object_body();
  const std::string user_id = validate_profile_id(http::required_string(body, "user_id"));
  const auto password = password_field(body);
  // Hash before taking the database: it is deliberately slow.
  const std::optional<std::string> hash =
      password ? std::optional<std::string>(hash_password(*password)) : std::nullopt;
  StoredProfile profile{user_id, hash, common::strictly_increasing_now_iso8601_utc()};
  const bool created = services.database.write([&](store::Connection& connection) {
    auto statement = connection.prepare(
        "INSERT INTO profiles (user_id, password_hash, created_at) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (user_id) DO NOTHING");
    statement.bind(1, profile.user_id).bind(2, profile.password_hash).bind(3, profile.created_at).run();
    return connection.changes() > 0;
  });
  if (!created) {
    throw http::conflict("Profile '" + user_id + "' already exists.");
  }
  if (hash) {
    // Whoever just chose the password is using the profile.
    services.profiles.mark_unlocked(user_id);
  }
  return http::json_response(profile_record(profile, services.profiles));
}

http::Response unlock_profile(app::Services& services, const http::Request& request) {
  const std::string user_id = validate_profile_id(request.path_parameter("user_id"));
  const auto body = request.json_object_body();
  const auto password = http::optional_string(body, "password");
  const StoredProfile profile = require_profile(services.database, user_id);
  if (profile.password_hash) {
    if (!password || password->empty()) {
      throw http::ApiError(401, "A password is required to unlock profile '" + user_id + "'.");
    }
    if (!password_matches(*profile.password_hash, *password)) {
      throw http::ApiError(401, "Wrong password for profile '" + user_id + "'.");
    }
    services.profiles.mark_unlocked(user_id);
  }
  return http::json_response(profile_record(profile, services.profiles));
}

http::Response lock_profile(app::Services& services, const http::Request& request) {
  const std::string user_id = validate_profile_id(request.path_parameter("user_id"));
  const StoredProfile profile = require_profile(services.database, user_id);
  if (!profile.password_hash) {
    throw http::conflict("Profile '" + user_id + "' has no password, so it cannot be locked.");
  }
  services.profiles.mark_locked(user_id);
  return http::json_response(profile_record(profile, services.profiles));
}

http::Response delete_profile(app::Services& services, const http::Request& request) {
  const std::string user_id = validate_profile_id(request.path_parameter("user_id"));
  const auto confirmation = request.query_value("confirmation_user_id");
  if (!confirmation) {
    throw http::unprocessable("Query 'confirmation_user_id' is required and must repeat the profile id.");
  }
  if (common::trim(*confirmation) != user_id) {
    throw http::bad_request("Query 'confirmation_user_id' does not match the profile id; nothing was deleted.");
  }
  const bool deleted = services.database.write([&](store::Connection& connection) {
    connection.prepare("DELETE FROM profiles WHERE user_id = ?1").bind(1, user_id).run();
    return connection.changes() > 0;
  });
  if (!deleted) {
    throw http::not_found("Profile '" + user_id + "' was not found.");
  }
  services.profiles.mark_locked(user_id);
  return http::json_response({{"deleted", true}, {"user_id", user_id}});
}

} // namespace

void register_profile_routes(app::FeatureRegistry& registry) {
  auto& services = registry.services;
  auto& router = registry.router;
  router.get("/users", [&services](const http::Request&) { return list_profiles(services); });
  router.post("/users", [&services](const http::Request& request) { return create_profile(services, request); });
  router.post("/users/{user_id}/unlock",
              [&services](const http::Request& request) { return unlock_profile(services, request); });
  router.post("/users/{user_id}/lock",
              [&services](const http::Request& request) { return lock_profile(services, request); });
  router.remove("/users/{user_id}",
                [&services](const http::Request& request) { return delete_profile(services, request); });
}

} // namespace kavri::features
