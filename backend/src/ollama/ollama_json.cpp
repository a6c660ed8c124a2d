#include "ollama/ollama_json.h"

#include <algorithm>

namespace kavri::ollama {

using Json = nlohmann::json;

bool ModelDetails::has_capability(std::string_view capability) const {
  return std::find(capabilities.begin(), capabilities.end(), capability) != capabilities.end();
}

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
    model.name = entry.value("name", std::string());
    if (model.name.empty()) {
      model.name = entry.value("model", std::string());
    }
    if (model.name.empty()) {
      continue;
    }
    if (const auto details = entry.find("details"); details != entry.end() && details->is_object()) {
      model.family = details->value("family", std::string());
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
    details.family = model_details->value("family", std::string());
  }
  const auto info = show.find("model_info");
  if (info == show.end() || !info->is_object()) {
    return details;
  }
  details.architecture = info->value("general.architecture", std::string());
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
    messages.push_back(std::move(entry));
  }
  Json body = {{"model", request.model}, {"messages", messages}, {"stream", true}};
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
