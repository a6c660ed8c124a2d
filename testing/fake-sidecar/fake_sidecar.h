#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavri::fake_sidecar {

// What the fake was started with, in UTF-8, as each system's entry point found it.
struct Launch {
  std::int64_t process_id{0};
  std::vector<std::string> arguments;
  std::string working_directory;
  std::map<std::string, std::string> environment;
};

// Records the launch when asked to, writes its two lines and gives the exit
// code, or nothing when the fake is to stay until killed.
std::optional<int> run(const Launch& launch);

} // namespace kavri::fake_sidecar
