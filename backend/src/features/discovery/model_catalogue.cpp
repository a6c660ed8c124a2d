#include "features/discovery/model_catalogue.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace kavri::discovery {

std::vector<CatalogueModel> parse_catalogue(std::string_view json_text) {
  nlohmann::json document = nlohmann::json::parse(json_text, nullptr, false);
  if (document.is_discarded() || !document.is_object() || !document.contains("models") ||
      !document["models"].is_array())
    throw std::runtime_error("The model catalogue is not an object with a \"models\" array.");
  std::vector<CatalogueModel> models;
  for (const nlohmann::json& entry : document["models"]) {
    try {
      CatalogueModel model{
          entry.at("name").get<std::string>(),           entry.at("title").get<std::string>(),
          entry.at("use_case").get<std::string>(),       entry.at("kavri_role").get<std::string>(),
          entry.at("parameter_size").get<std::string>(), entry.at("download_gb").get<double>(),
          entry.at("memory_gb").get<double>(),           entry.at("runtime").get<std::string>(),
      };
      if (model.name.empty() || model.memory_gb <= 0)
        throw std::runtime_error("needs a name and a positive memory_gb");
      models.push_back(std::move(model));
    } catch (const std::exception& error) {
      throw std::runtime_error("Model catalogue entry " + entry.dump() + " is invalid: " + error.what());
    }
  }
  return models;
}

const std::vector<CatalogueModel>& builtin_catalogue() {
  static const std::vector<CatalogueModel> catalogue = parse_catalogue(embedded_catalogue_json());
  return catalogue;
}

} // namespace kavri::discovery
