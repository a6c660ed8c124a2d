#include "fake_model.h"

#include <algorithm>

namespace fake_ollama {

namespace {

// A fixed modification time keeps every answer byte-for-byte repeatable.
constexpr const char* fixed_modified_at = "2025-01-01T00:00:00Z";

std::string digest_of(const std::string& name) {
  // FNV-1a, widened to the 64 hex digits of a real digest; only stability matters here.
  std::uint64_t hash = 1469598103934665603ULL;
  for (unsigned char character : name) {
    hash ^= character;
    hash *= 1099511628211ULL;
  }
  static constexpr char hex_digits[] = "0123456789abcdef";
  std::string digest;
  for (int round = 0; round < 4; ++round) {
    std::uint64_t value = hash ^ (static_cast<std::uint64_t>(round) * 0x9e3779b97f4a7c15ULL);
    for (int nibble = 0; nibble < 16; ++nibble) {
      digest.push_back(hex_digits[value & 0xF]);
      value >>= 4;
    }
  }
  return digest;
}

nlohmann::json details_of(const FakeModel& model) {
  return {
      {"parent_model", ""},
      {"format", "gguf"},
      {"family", model.family},
      {"families", nlohmann::json::array({model.family})},
      {"parameter_size", model.parameter_size},
      {"quantization_level", "Q4_K_M"},
  };
}

} // namespace

bool FakeModel::has_capability(const std::string& capability) const {
  const auto reported = reported_capabilities();
  return std::find(reported.begin(), reported.end(), capability) != reported.end();
}

std::vector<std::string> FakeModel::reported_capabilities() const {
  std::vector<std::string> reported = capabilities;
  if (name.find("tools") != std::string::npos &&
      std::find(reported.begin(), reported.end(), "tools") == reported.end()) {
    reported.push_back("tools");
  }
  return reported;
}

bool FakeModel::takes_think_value(const nlohmann::json& think) const {
  if (!thinking.is_object() || !thinking.contains("values") || !thinking["values"].is_array()) {
    return false;
  }
  const auto& values = thinking["values"];
  return std::find(values.begin(), values.end(), think) != values.end();
}

std::vector<FakeModel> default_models() {
  const nlohmann::json named_levels = {{"values", {"low", "medium", "high"}}, {"default", "medium"}};
  const nlohmann::json on_off = {{"values", {true, false}}, {"default", true}};
  return {
      {"gpt-oss:20b", "gptoss", {"completion", "tools", "thinking"}, 131072, "20.9B", named_levels},
      {"qwen3:8b", "qwen3", {"completion", "tools", "thinking"}, 40960, "8.2B", on_off},
      {"gemma3:4b", "gemma3", {"completion", "vision"}, 131072, "4.3B"},
      {"tiny-context:1b", "llama", {"completion"}, 1024, "1.2B"},
      {"nomic-embed-text:latest", "nomic-bert", {"embedding"}, 2048, "137M"},
  };
}

std::optional<FakeModel> model_from_json(const nlohmann::json& entry) {
  if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
    return std::nullopt;
  }
  FakeModel model;
  model.name = entry["name"].get<std::string>();
  model.family = entry.value("family", std::string("llama"));
  model.capabilities = entry.value("capabilities", std::vector<std::string>{"completion"});
  model.context_length = entry.value("context_length", std::int64_t{4096});
  model.parameter_size = entry.value("parameter_size", std::string("1B"));
  if (entry.contains("thinking") && entry["thinking"].is_object()) {
    model.thinking = entry["thinking"];
  }
  return model;
}

nlohmann::json tags_entry(const FakeModel& model) {
  return {
      {"name", model.name},
      {"model", model.name},
      {"modified_at", fixed_modified_at},
      {"size", 1000000 + static_cast<std::int64_t>(model.name.size()) * 1000},
      {"digest", digest_of(model.name)},
      {"details", details_of(model)},
  };
}

nlohmann::json show_answer(const FakeModel& model) {
  nlohmann::json model_info = {
      {"general.architecture", model.family},
      {"general.parameter_count", 1000000000},
      {model.family + ".context_length", model.context_length},
  };
  if (model.has_capability("embedding")) {
    model_info[model.family + ".embedding_length"] = 16;
  }
  nlohmann::json answer = {
      {"license", "fake license"},
      {"modelfile", "FROM " + model.name + "\n"},
      {"parameters", "stop \"<|end|>\""},
      {"template", "{{ .Prompt }}"},
      {"details", details_of(model)},
      {"model_info", model_info},
      {"capabilities", model.reported_capabilities()},
      {"modified_at", fixed_modified_at},
  };
  if (!model.thinking.is_null()) {
    answer["thinking"] = model.thinking;
  }
  return answer;
}

} // namespace fake_ollama
