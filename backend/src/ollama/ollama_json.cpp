#include "ollama/ollama_json.h"

#include <algorithm>

namespace kavri::ollama {

using Json = nlohmann::json;

bool ModelDetails::has_capability(std::string_view capability) const {
  return std::find(capabilities.begin(), capabilities.end(), capability) != capabilities.end();
}

bool ThinkingValues::takes(const ThinkSetting& setting) const {
  switch (setting.kind) {
  case ThinkSetting::Kind::left_out:
    return true;
  case ThinkSetting::Kind::off:
    return takes_false;
  case ThinkSetting::Kind::on:
    return takes_true;
  case ThinkSetting::Kind::level:
    return std::find(levels.begin(), levels.end(), setting.level) != levels.end();
  }
  return false;
}

namespace {

// A field of another server's making: a wrong type reads as absent instead of throwing.
std::string text_of(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<ThinkSetting> think_value_from(const Json& value) {
  if (value.is_boolean()) {
    return ThinkSetting{value.get<bool>() ? ThinkSetting::Kind::on : ThinkSetting::Kind::off, ""};
  }
  if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
    return ThinkSetting{ThinkSetting::Kind::level, value.get<std::string>()};
  }
  return std::nullopt;
}

// /api/show's "thinking": {"values": [true, false] or ["low", "medium", "high"], "default": ...}.
std::optional<ThinkingValues> thinking_values_from(const Json& show) {
  const auto thinking = show.find("thinking");
  if (thinking == show.end() || !thinking->is_object()) {
    return std::nullopt;
  }
  const auto values = thinking->find("values");
  if (values == thinking->end() || !values->is_array()) {
    return std::nullopt;
  }
  ThinkingValues accepted;
  for (const auto& value : *values) {
    const auto setting = think_value_from(value);
    if (!setting) {
      continue;
    }
    if (setting->kind == ThinkSetting::Kind::level) {
      accepted.levels.push_back(setting->level);
    } else if (setting->kind == ThinkSetting::Kind::on) {
      accepted.takes_true = true;
    } else {
      accepted.takes_false = true;
    }
  }
  if (const auto default_value = thinking->find("default"); default_value != thinking->end()) {
    accepted.default_value = think_value_from(*default_value);
  }
  return accepted;
}

} // namespace

std::vector<InstalledModel> installed_models_from(const Json& tags) {
  std::vector<InstalledModel> models;
  const auto list = tags.find("models");
  if (list == tags.end() || !list->is_array()) {
    return models;
  }
  for (const auto& entry : *list) {
    if (!entry.is_object()) {
      continue;
    }
    InstalledModel model;
    model.name = text_of(entry, "name");
    if (model.name.empty()) {
      model.name = text_of(entry, "model");
    }
    if (model.name.empty()) {
      continue;
    }
    if (const auto details = entry.find("details"); details != entry.end() && details->is_object()) {
      model.family = text_of(*details, "family");
    }
    models.push_back(std::move(model));
  }
  return models;
}

ModelDetails model_details_from(const Json& show) {
  ModelDetails details;
  if (const auto capabilities = show.find("capabilities");
      capabilities != show.end() && capabilities->is_array()) {
    for (const auto& capability : *capabilities) {
      if (capability.is_string()) {
        details.capabilities.push_back(capability.get<std::string>());
      }
    }
  }
  if (const auto model_details = show.find("details");
      model_details != show.end() && model_details->is_object()) {
    details.family = text_of(*model_details, "family");
  }
  details.thinking = thinking_values_from(show);
  const auto info = show.find("model_info");
  if (info == show.end() || !info->is_object()) {
    return details;
  }
  details.architecture = text_of(*info, "general.architecture");
  // The context length is keyed by architecture ("llama.context_length"); look
  // for any such key so a new architecture needs no change here.
  for (const auto& [key, value] : info->items()) {
    constexpr std::string_view suffix = ".context_length";
    if (key.size() > suffix.size() && key.ends_with(suffix) && value.is_number_integer() &&
        value.get<std::int64_t>() > 0) {
      details.context_length = value.get<std::int64_t>();
      if (key == details.architecture + std::string(suffix)) {
        break;
      }
    }
  }
  return details;
}

Json chat_request_body(const ChatRequest& request) {
  Json messages = Json::array();
  for (const auto& message : request.messages) {
    Json entry = {{"role", message.role}, {"content", message.content}};
    if (!message.images.empty()) {
      entry["images"] = message.images;
    }
    if (!message.tool_calls.empty()) {
      Json calls = Json::array();
      for (const auto& call : message.tool_calls) {
        calls.push_back({{"function", {{"name", call.name}, {"arguments", call.arguments}}}});
      }
      entry["tool_calls"] = std::move(calls);
    }
    if (!message.tool_name.empty()) {
      entry["tool_name"] = message.tool_name;
    }
    messages.push_back(std::move(entry));
  }
  Json body = {{"model", request.model}, {"messages", messages}, {"stream", true}};
  if (!request.tools.empty()) {
    Json tools = Json::array();
    for (const auto& tool : request.tools) {
      tools.push_back(
          {{"type", "function"},
           {"function",
            {{"name", tool.name}, {"description", tool.description}, {"parameters", tool.parameters}}}});
    }
    body["tools"] = std::move(tools);
  }
  if (request.temperature) {
    body["options"] = {{"temperature", *request.temperature}};
  }
  switch (request.think.kind) {
  case ThinkSetting::Kind::left_out:
    break;
  case ThinkSetting::Kind::off:
    body["think"] = false;
    break;
  case ThinkSetting::Kind::on:
    body["think"] = true;
    break;
  case ThinkSetting::Kind::level:
    body["think"] = request.think.level;
    break;
  }
  return body;
}

std::vector<ToolCallRequest> tool_calls_from(const Json& message) {
  std::vector<ToolCallRequest> calls;
  const auto list = message.find("tool_calls");
  if (list == message.end() || !list->is_array()) {
    return calls;
  }
  for (const auto& entry : *list) {
    const auto function = entry.is_object() ? entry.find("function") : entry.end();
    if (!entry.is_object() || function == entry.end() || !function->is_object()) {
      continue;
    }
    ToolCallRequest call;
    call.name = text_of(*function, "name");
    if (call.name.empty()) {
      continue;
    }
    if (const auto arguments = function->find("arguments"); arguments != function->end()) {
      // Some models send the arguments as a JSON text rather than an object.
      if (arguments->is_string()) {
        const auto parsed = Json::parse(arguments->get<std::string>(), nullptr, false);
        if (parsed.is_object()) {
          call.arguments = parsed;
        }
      } else if (arguments->is_object()) {
        call.arguments = *arguments;
      }
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

std::optional<std::vector<std::vector<double>>> embeddings_from(const Json& answer) {
  const auto list = answer.find("embeddings");
  if (list == answer.end() || !list->is_array()) {
    return std::nullopt;
  }
  std::vector<std::vector<double>> embeddings;
  for (const auto& vector : *list) {
    if (!vector.is_array()) {
      return std::nullopt;
    }
    std::vector<double> values;
    for (const auto& value : vector) {
      if (!value.is_number()) {
        return std::nullopt;
      }
      values.push_back(value.get<double>());
    }
    embeddings.push_back(std::move(values));
  }
  return embeddings;
}

} // namespace kavri::ollama
