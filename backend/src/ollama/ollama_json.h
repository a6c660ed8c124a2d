#pragma once

#include "ollama/ollama_types.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace kavri::ollama {

// Translation between Ollama's JSON and our types, kept apart from the
// transport so it can be read and tested on its own.
std::vector<InstalledModel> installed_models_from(const nlohmann::json& tags);
ModelDetails model_details_from(const nlohmann::json& show);
nlohmann::json chat_request_body(const ChatRequest& request);
// The calls of one streamed `message`; an entry without a function name is skipped.
std::vector<ToolCallRequest> tool_calls_from(const nlohmann::json& message);
std::optional<std::vector<std::vector<double>>> embeddings_from(const nlohmann::json& answer);

} // namespace kavri::ollama
