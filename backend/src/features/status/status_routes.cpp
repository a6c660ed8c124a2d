#include "features/status/status_routes.h"

#include "http/response.h"
#include "http/router.h"

namespace kavri::features {
namespace {

nlohmann::json startup_detail(const common::StartupProgress& startup) {
  auto failure = startup.failure_detail();
  return failure ? nlohmann::json(*failure) : nlohmann::json(nullptr);
}

} // namespace

void register_status_routes(service::FeatureRegistry& registry) {
  add_status_route(registry.router, registry.services.config, registry.services.startup);
}

void add_status_route(http::Router& router, const config::LaunchConfig& config,
                      const common::StartupProgress& startup) {
  router.get("/status", [&config, &startup](const http::Request&) {
    return http::json_response({
        {"product_name", "Kavri Vude"},
        {"ollama_url", config.ollama_url},
        {"embed_model", config.embed_model},
        {"runtime_mode", "local-ollama"},
        {"default_vude_temperature", config.default_temperature},
        {"vude_temperature", config.default_temperature},
        {"startup_phase", startup.phase_name()},
        {"startup_progress", startup.is_ready() ? 100 : startup.upgrade_percent()},
        {"startup_detail", startup_detail(startup)},
        // Nothing is encrypted at rest yet; these flags must only turn true
        // when the stored bytes really are.
        {"security",
         {{"sqlite_encrypted_at_rest", false},
          {"vector_store_encrypted_at_rest", false},
          {"run_artifacts_encrypted_at_rest", false},
          {"run_index_encrypted_at_rest", false}}},
    });
  });
}

} // namespace kavri::features
