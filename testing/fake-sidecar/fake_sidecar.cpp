#include "fake_sidecar.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kavri::fake_sidecar {

namespace {

std::filesystem::path path_from_utf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

void write_record(const std::filesystem::path& folder, const Launch& launch) {
  nlohmann::ordered_json record;
  record["pid"] = launch.process_id;
  record["argv"] = launch.arguments;
  record["cwd"] = launch.working_directory;
  record["environment"] = nlohmann::ordered_json::object();
  for (const auto& [name, value] : launch.environment)
    record["environment"][name] = value;
  // Written aside and renamed, so a test never reads half a record.
  const auto name = std::to_string(launch.process_id) + ".json";
  const auto final_path = folder / ("launch-" + name);
  const auto partial_path = folder / ("partial-" + name);
  {
    std::ofstream file(partial_path);
    file << record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  std::error_code ignored;
  std::filesystem::rename(partial_path, final_path, ignored);
}

std::optional<std::string> variable(const Launch& launch, const std::string& name) {
  const auto found = launch.environment.find(name);
  if (found == launch.environment.end())
    return std::nullopt;
  return found->second;
}

} // namespace

std::optional<int> run(const Launch& launch) {
  if (auto folder = variable(launch, "KAVRI_FAKE_SIDECAR_RECORD_DIR"))
    write_record(path_from_utf8(*folder), launch);

  std::puts("fake sidecar standard output");
  std::fflush(stdout);
  std::fputs("fake sidecar standard error\n", stderr);
  std::fflush(stderr);

  if (variable(launch, "KAVRI_FAKE_SIDECAR_MODE").value_or("stay") != "exit")
    return std::nullopt;
  const auto code = variable(launch, "KAVRI_FAKE_SIDECAR_EXIT_CODE");
  return code ? std::atoi(code->c_str()) : 3;
}

} // namespace kavri::fake_sidecar
