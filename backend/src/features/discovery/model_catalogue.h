#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavri::discovery {

struct CatalogueModel {
  std::string name;
  std::string title;
  std::string use_case;
  std::string kavri_role;
  std::string parameter_size;
  double download_gb = 0;
  double memory_gb = 0;
  std::string runtime;
};

// The catalogue compiled into the backend from backend/data/model-catalogue.json,
// so the program needs no data files beside it.
std::string_view embedded_catalogue_json();

// Throws std::runtime_error naming the problem when the text is not a valid catalogue.
std::vector<CatalogueModel> parse_catalogue(std::string_view json_text);

const std::vector<CatalogueModel>& builtin_catalogue();

} // namespace kavri::discovery
