#include "supervisor/launch_environment.h"

#include "support/identity.h"
#include "support/utf8_path.h"

namespace kavri {

std::filesystem::path application_data_directory(const std::filesystem::path& user_data_base) {
  return user_data_base / identity::application_identifier;
}

std::filesystem::path data_root(const std::filesystem::path& application_data) {
  return application_data / "runtime";
}

std::optional<std::string> find_browsers_path(const SystemServices& system) {
  std::error_code ignored;
  if (auto own = system.environment_variable("PLAYWRIGHT_BROWSERS_PATH")) {
    if (std::filesystem::exists(path_from_utf8(*own), ignored))
      return own;
  }
  if (auto local_app_data = system.environment_variable("LOCALAPPDATA")) {
    const auto candidate = path_from_utf8(*local_app_data) / "ms-playwright";
    if (std::filesystem::is_directory(candidate, ignored))
      return utf8_from_path(candidate);
  }
  return std::nullopt;
}

EnvironmentAssignments launch_environment(std::uint16_t port, const std::string& token,
                                          const std::filesystem::path& project_root,
                                          const std::filesystem::path& root,
                                          const std::optional<std::string>& browsers_path) {
  // The whole set is the sidecar's launch contract, not what kavri-backend
  // happens to read today: it reads KAVRI_INSTANCE_TOKEN and KAVRI_DATA_DIR
  // (with --host and --port on its command line). The other variables, and
  // the langgraph folder the supervisor creates, are promised to any sidecar
  // launched here, so they stay although nothing reads them yet.
  EnvironmentAssignments assignments{
      {"KAVRI_API_HOST", "127.0.0.1"},
      {"KAVRI_API_PORT", std::to_string(port)},
      {"KAVRI_INSTANCE_TOKEN", token},
      {"KAVRI_PROJECT_ROOT", utf8_from_path(project_root)},
      {"KAVRI_PROMPT_DIR", utf8_from_path(project_root / "prompts")},
      {"KAVRI_DATA_DIR", utf8_from_path(root)},
      {"MEM0_DIR", utf8_from_path(root / "mem0")},
      {"QDRANT_PATH", utf8_from_path(root / "qdrant")},
      {"LANGGRAPH_CHECKPOINT_DB", utf8_from_path(root / "langgraph" / "checkpoints.sqlite")},
      {"WORLD_DB_PATH", utf8_from_path(root / "world.sqlite")},
      {"BROWSER_STORAGE_DIR", utf8_from_path(root / "browser_runs")},
      {"BENCHMARKS_DIR", utf8_from_path(root / "benchmarks")},
      {"EVALS_DIR", utf8_from_path(root / "evals")},
      {"PROPOSALS_DIR", utf8_from_path(root / "profiles")},
      {"MEM0_HISTORY_DB", utf8_from_path(root / "mem0_history.sqlite")},
  };
  if (browsers_path)
    assignments.emplace_back("PLAYWRIGHT_BROWSERS_PATH", *browsers_path);
  return assignments;
}

} // namespace kavri
