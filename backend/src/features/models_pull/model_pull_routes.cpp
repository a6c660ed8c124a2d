#include "features/models_pull/model_pull_routes.h"

#include "common/domain_error.h"
#include "features/models_pull/model_name.h"
#include "features/models_pull/model_pull_registry.h"
#include "http/event_stream_writer.h"
#include "http/follow_event_log.h"
#include "http/json_fields.h"
#include "http/response.h"
#include "http/router.h"

#include <memory>

namespace kavri::features {
namespace {

common::DomainError unknown_pull(const std::string& pull_id) {
  return common::not_found("No model pull with the id \"" + pull_id + "\".");
}

} // namespace

void register_model_pull_routes(service::FeatureRegistry& registry) {
  auto pulls = std::make_shared<models_pull::ModelPullRegistry>(registry.services.config.ollama_url,
                                                                registry.services.model_changes);
  registry.on_shutdown("cancel model pulls", [pulls] { pulls->cancel_all(); });

  registry.router.post("/models/pull", [pulls](const http::Request& request) {
    const auto body = request.json_object_body();
    const auto model = models_pull::validate_model_name(http::required_string(body, "model"));
    return http::json_response({{"pull_id", pulls->start(model)->pull_id()}});
  });

  registry.router.get("/models/pull/{pull_id}/stream", [pulls](const http::Request& request) {
    const auto& pull_id = request.path_parameter("pull_id");
    auto pull = pulls->find(pull_id);
    if (!pull) {
      throw unknown_pull(pull_id);
    }
    return http::event_stream_response(
        [pull](http::EventStreamWriter& writer) { http::follow_event_log(pull->events(), writer); });
  });

  registry.router.post("/models/pull/{pull_id}/cancel", [pulls](const http::Request& request) {
    const auto& pull_id = request.path_parameter("pull_id");
    if (!pulls->cancel(pull_id)) {
      throw unknown_pull(pull_id);
    }
    return http::json_response({{"cancelled", true}});
  });
}

} // namespace kavri::features
