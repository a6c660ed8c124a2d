#include "features/runs/reasoning.h"

#include <algorithm>

namespace kavri::runs {

namespace {

using Kind = ollama::ThinkSetting::Kind;

bool is_level(const std::string& mode) { return mode == "low" || mode == "medium" || mode == "high"; }

// Servers that list no thinking values give no sign of graded reasoning; the
// gpt-oss family is the one known to take "low"/"medium"/"high".
bool takes_reasoning_levels(const std::string& model_name, const ollama::ModelDetails& details) {
  return details.family == "gptoss" || details.architecture == "gptoss" || model_name.starts_with("gpt-oss");
}

ollama::ThinkSetting wished_setting(const std::string& reasoning_mode, ReasoningStrategy strategy) {
  switch (strategy) {
  case ReasoningStrategy::none:
    return {Kind::left_out, ""};
  case ReasoningStrategy::boolean:
    return {reasoning_mode == "off" ? Kind::off : Kind::on, ""};
  case ReasoningStrategy::levels:
    // A model with levels reasons whatever `think` says (false is ignored),
    // so "off" keeps the model's own default rather than claim a switch.
    if (reasoning_mode == "off") {
      return {Kind::left_out, ""};
    }
    return {Kind::level, is_level(reasoning_mode) ? reasoning_mode : "medium"};
  }
  return {Kind::left_out, ""};
}

ollama::ThinkSetting fitted_to(const ollama::ThinkSetting& wished, const ollama::ThinkingValues& accepted) {
  if (accepted.takes(wished)) {
    return wished;
  }
  // A model whose reasoning cannot be switched off keeps its own default.
  if (wished.kind == Kind::off || wished.kind == Kind::left_out) {
    return {Kind::left_out, ""};
  }
  if (!accepted.levels.empty()) {
    if (accepted.default_value && accepted.default_value->kind == Kind::level &&
        accepted.takes(*accepted.default_value)) {
      return *accepted.default_value;
    }
    return {Kind::level, accepted.levels[accepted.levels.size() / 2]};
  }
  if (accepted.takes_true) {
    return {Kind::on, ""};
  }
  return {Kind::left_out, ""};
}

} // namespace

ReasoningStrategy reasoning_strategy_of(const std::string& model_name, const ollama::ModelDetails& details) {
  // A current server refuses `think` for a model that does not report thinking.
  if (!details.has_capability("thinking")) {
    return ReasoningStrategy::none;
  }
  if (details.thinking) {
    if (!details.thinking->levels.empty()) {
      return ReasoningStrategy::levels;
    }
    return details.thinking->takes_true ? ReasoningStrategy::boolean : ReasoningStrategy::none;
  }
  return takes_reasoning_levels(model_name, details) ? ReasoningStrategy::levels : ReasoningStrategy::boolean;
}

const char* reasoning_strategy_name(ReasoningStrategy strategy) {
  switch (strategy) {
  case ReasoningStrategy::boolean:
    return "boolean";
  case ReasoningStrategy::levels:
    return "levels";
  case ReasoningStrategy::none:
    break;
  }
  return "none";
}

bool is_reasoning_mode(const std::string& mode) { return mode == "off" || mode == "on" || is_level(mode); }

ollama::ThinkSetting think_setting_for(const std::string& reasoning_mode, ReasoningStrategy strategy,
                                       const std::optional<ollama::ThinkingValues>& accepted) {
  const ollama::ThinkSetting wished = wished_setting(reasoning_mode, strategy);
  if (!accepted || wished.kind == Kind::left_out) {
    return wished;
  }
  return fitted_to(wished, *accepted);
}

} // namespace kavri::runs
