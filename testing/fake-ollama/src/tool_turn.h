#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace fake_ollama {

// What the fake answers to a chat request that offers `tools` (see README.md):
// the calls scripted by `call:` lines of the last user message, or, once the
// tools have answered, a sentence about their answers.
struct ToolTurn {
  nlohmann::json tool_calls = nlohmann::json::array(); // Ollama's message.tool_calls
  std::optional<std::string> answer;
};

ToolTurn tool_turn_for(const nlohmann::json& messages);

} // namespace fake_ollama
