#pragma once

#include "features/runner/runner_languages.h"

#include <chrono>
#include <string>
#include <vector>

namespace kavri::runner {

struct SandboxLimits {
  std::string memory = "512m";
  std::string cpus = "1";
  int process_count = 128;
  std::string scratch_size = "256m";
  // Unprivileged "nobody", present in every image.
  std::string user = "65534:65534";
  std::chrono::seconds wall_time{60};
  std::size_t output_bytes = 1024 * 1024;
};

// The argument vector of `docker run` for one sandboxed run: removed when it
// ends, no network, bounded memory, processor, processes and scratch space, a
// read-only root, no capabilities, a non-root user, code on standard input.
std::vector<std::string> docker_run_arguments(const std::string& docker_program,
                                              const LanguageSandbox& sandbox,
                                              const std::string& container_name, const SandboxLimits& limits);

} // namespace kavri::runner
