#pragma once

#include "ollama/ollama_types.h"

#include <optional>
#include <string>

namespace kavri::runs {

// How a model takes reasoning: not at all, switched on and off, or in graded levels.
enum class ReasoningStrategy { none, boolean, levels };

// Follows what the server reports: named levels in /api/show's "thinking"
// values mean "levels", true/false mean "boolean". Only a server too old to
// list those values falls back to the "thinking" capability and the model family.
ReasoningStrategy reasoning_strategy_of(const std::string& model_name, const ollama::ModelDetails& details);
const char* reasoning_strategy_name(ReasoningStrategy strategy);

bool is_reasoning_mode(const std::string& mode);

// Ollama's "think" for a run: "off"/"on" become false/true and a level is sent
// as the level; "off" for a model with levels leaves `think` out, since such a
// model's trace cannot be switched off. Where the server listed the values the model accepts, only one
// of those is ever sent; a wish it cannot take leaves `think` out (the model's
// own default) or picks its default level, so Ollama never refuses the run.
ollama::ThinkSetting think_setting_for(const std::string& reasoning_mode, ReasoningStrategy strategy,
                                       const std::optional<ollama::ThinkingValues>& accepted = std::nullopt);

} // namespace kavri::runs
