#pragma once

#include "features/runner/docker_command.h"
#include "features/runner/runner_languages.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kavri::runner {

// What of the host's root the sandbox sees: system folders read-only, the
// merged-/usr links as links, and a few files under /etc that programs need
// to start (the loader's cache, alternatives); never /home, /root or /var.
struct HostLayout {
  std::vector<std::string> read_only_folders;
  std::vector<std::pair<std::string, std::string>> links; // path, target
  std::vector<std::string> etc_entries;
};

HostLayout read_host_layout();

// The folders where the sandbox looks for interpreters and compilers.
constexpr const char* sandbox_path = "/usr/local/bin:/usr/bin:/bin";

// A place the sandbox may write to: a memory file system of its own size.
struct WritablePlace {
  std::string path;
  std::uint64_t bytes = 0;
};

// Every place the sandbox may write to (the rest of its tree is read-only).
// Files there live in memory, so they share one budget out of the run's
// memory limit: the scratch size, and never more than half the limit.
// (Docker counts its tmpfs within the container's memory; without a memory
// group, bubblewrap's processes keep their own data limit besides.)
std::vector<WritablePlace> writable_places(const SandboxLimits& limits);
std::uint64_t writable_bytes(const SandboxLimits& limits);

// The start of every sandbox's `bwrap` arguments: new user, pid, IPC and UTS
// namespaces (and network, unless shared); no capabilities; no further user
// namespaces; killed with its parent; the host's system folders read-only, a
// private /proc and /dev, and the memory file systems of `writable_places`.
std::vector<std::string> sandbox_opening_arguments(const std::string& bubblewrap_program,
                                                   const SandboxLimits& limits, const HostLayout& layout,
                                                   bool network_shared);
// Makes the rest of the tree read-only and replaces the backend's environment
// with a clean one plus `environment`; ends with "--", before the program.
void append_sandbox_closing_arguments(std::vector<std::string>& arguments,
                                      const std::vector<std::pair<std::string, std::string>>& environment);

// The argument vector of `bwrap` for one run: new user, pid, network, IPC
// and UTS namespaces; no capabilities; no further user namespaces; a private
// /proc and /dev; a read-only tree but for the writable places; the backend's
// environment replaced by a clean one; killed with its parent. The code
// arrives on standard input.
std::vector<std::string> bubblewrap_arguments(const std::string& bubblewrap_program,
                                              const LanguageSandbox& sandbox, const SandboxLimits& limits,
                                              const HostLayout& layout);

// "512m", "256k", "1g" or a plain number of bytes; 0 when unreadable.
std::uint64_t size_in_bytes(const std::string& text);

} // namespace kavri::runner
