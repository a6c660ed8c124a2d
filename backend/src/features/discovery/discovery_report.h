#pragma once

#include "features/discovery/model_catalogue.h"
#include "features/discovery/system_probe.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace kavri::discovery {

struct InstalledModel {
  std::string name;
  bool embedding_only = false;
};

// What Ollama said when asked for its models.
struct OllamaInventory {
  bool reachable = false;
  std::string ollama_url;
  std::vector<InstalledModel> models;
  // The model memory recall embeds with; without it recall falls back to recency.
  std::string embed_model;
};

// True when an installed name is the catalogue's name, reading a name without
// a tag as ":latest" the way Ollama does.
bool same_model_name(std::string_view installed, std::string_view catalogued);

nlohmann::json build_discovery_report(const SystemFacts& system, const OllamaInventory& ollama,
                                      const std::vector<CatalogueModel>& catalogue);

} // namespace kavri::discovery
