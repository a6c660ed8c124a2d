#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fake_ollama {

// One installed model as the fake reports it through /api/tags and /api/show.
struct FakeModel {
  std::string name;
  std::string family;
  std::vector<std::string> capabilities;
  std::int64_t context_length = 4096;
  std::string parameter_size = "1B";
  // /api/show's "thinking" object: the values `think` takes and the model's
  // default; null where the model reports none.
  nlohmann::json thinking = nullptr;

  bool has_capability(const std::string& capability) const;
  // The capabilities /api/show lists: a model whose name contains "tools"
  // takes tools whatever it was given, so a test can name one that does.
  std::vector<std::string> reported_capabilities() const;
  // Whether `think` (true/false or a level) is one of the reported values.
  bool takes_think_value(const nlohmann::json& think) const;
};

// The models a fresh fake offers: one of each kind the backend must tell apart.
std::vector<FakeModel> default_models();

// Parses one entry of the control endpoint's model list; nullopt when the name is missing.
std::optional<FakeModel> model_from_json(const nlohmann::json& entry);

nlohmann::json tags_entry(const FakeModel& model);
nlohmann::json show_answer(const FakeModel& model);

} // namespace fake_ollama
