#pragma once

#include "app/services.h"
#include "ollama/ollama_client.h"
#include "runs/model_info_cache.h"
#include "runs/run_registry.h"

#include <string>

namespace kavri::runs {

// What the runs routes and workers share for the life of the process.
struct RunsContext {
  explicit RunsContext(app::Services& shared_services)
      : services(shared_services), ollama(shared_services.config.ollama_url) {}

  app::Services& services;
  ollama::OllamaClient ollama;
  ModelInfoCache models{ollama};
  RunRegistry registry;
};

} // namespace kavri::runs
