#include "features/runner/docker_command.h"

namespace kavri::runner {

std::vector<std::string> docker_run_arguments(const std::string& docker_program,
                                              const LanguageSandbox& sandbox,
                                              const std::string& container_name,
                                              const SandboxLimits& limits) {
  std::vector<std::string> arguments{
      docker_program,
      "run",
      "--rm",
      "--interactive",
      "--name",
      container_name,
      "--network",
      "none",
      "--memory",
      limits.memory,
      "--memory-swap",
      limits.memory,
      "--cpus",
      limits.cpus,
      "--pids-limit",
      std::to_string(limits.process_count),
      "--user",
      limits.user,
      "--read-only",
      "--tmpfs",
      "/tmp:rw,exec,nosuid,size=" + limits.scratch_size,
      "--cap-drop",
      "ALL",
      "--security-opt",
      "no-new-privileges",
      "--workdir",
      "/tmp",
      "--env",
      "HOME=/tmp",
  };
  for (const std::string& variable : sandbox.environment) {
    arguments.push_back("--env");
    arguments.push_back(variable);
  }
  arguments.push_back(sandbox.image);
  arguments.push_back("sh");
  arguments.push_back("-c");
  arguments.push_back(sandbox.container_script);
  return arguments;
}

} // namespace kavri::runner
