#include "features/runs/chat_models.h"

#include "features/runs/reasoning.h"

namespace kavri::runs {

nlohmann::json installed_chat_models(RunsContext& context) {
  nlohmann::json names = nlohmann::json::array();
  nlohmann::json details = nlohmann::json::array();
  const auto installed = context.ollama.list_models();
  if (installed.ok()) {
    for (const auto& model : installed.value()) {
      const auto shown = context.models.details(model.name, {nullptr, true});
      // An older Ollama reports no capabilities; count its models as chat models.
      const ollama::ModelDetails model_details = shown.ok() ? shown.value() : ollama::ModelDetails{};
      if (!model_details.capabilities.empty() && !model_details.has_capability("completion")) {
        continue;
      }
      const ReasoningStrategy strategy = reasoning_strategy_of(model.name, model_details);
      names.push_back(model.name);
      details.push_back({
          {"name", model.name},
          {"supports_images", model_details.has_capability("vision")},
          {"supports_reasoning", strategy != ReasoningStrategy::none},
          {"supports_tools", model_details.has_capability("tools")},
          {"reasoning_mode_strategy", reasoning_strategy_name(strategy)},
      });
    }
  }
  return {
      {"models", names},
      {"model_details", details},
      {"ollama_online", installed.ok()},
      {"has_local_models", !names.empty()},
      {"default_temperature", context.services.config.default_temperature},
  };
}

} // namespace kavri::runs
