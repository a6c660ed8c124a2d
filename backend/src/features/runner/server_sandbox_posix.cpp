#include "features/runner/server_sandbox.h"

#include <filesystem>

namespace kavri::runner {

std::vector<std::string> network_etc_entries() {
  std::vector<std::string> entries;
  for (const char* entry : {"/etc/resolv.conf", "/etc/hosts", "/etc/nsswitch.conf", "/etc/gai.conf",
                            "/etc/host.conf", "/etc/ssl", "/etc/ca-certificates"}) {
    std::error_code error;
    if (std::filesystem::exists(entry, error)) {
      entries.push_back(entry);
    }
  }
  return entries;
}

std::vector<std::string> server_bubblewrap_arguments(const std::string& bubblewrap_program,
                                                     const service::SandboxedProgram& program,
                                                     const SandboxLimits& limits, const HostLayout& layout) {
  auto arguments = sandbox_opening_arguments(bubblewrap_program, limits, layout, program.network_allowed);
  if (program.network_allowed) {
    for (const auto& entry : network_etc_entries()) {
      arguments.insert(arguments.end(), {"--ro-bind", entry, entry});
    }
  }
  // Bound after the memory file systems, so a folder under /tmp or /home is
  // the person's folder, not hidden under an empty one.
  for (const auto& folder : program.installed_folders) {
    arguments.insert(arguments.end(), {"--ro-bind", folder, folder});
  }
  for (const auto& folder : program.folders) {
    arguments.insert(arguments.end(), {folder.writable ? "--bind" : "--ro-bind", folder.path, folder.path});
  }
  append_sandbox_closing_arguments(arguments, program.environment);
  arguments.insert(arguments.end(), program.argv.begin(), program.argv.end());
  return arguments;
}

} // namespace kavri::runner
