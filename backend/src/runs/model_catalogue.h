#pragma once

#include "runs/runs_context.h"

#include <nlohmann/json.hpp>

namespace kavri::runs {

// The model catalogue of GET /models, read live from Ollama: its chat models
// in Ollama's order with what each supports. Ollama down gives an empty,
// offline catalogue rather than an error, so the interface can say so.
nlohmann::json model_catalogue(RunsContext& context);

} // namespace kavri::runs
