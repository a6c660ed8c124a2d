#include "features/runner/bubblewrap_command.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace kavri::runner {
namespace {

constexpr const char* sandbox_home = "/home/runner";

} // namespace

HostLayout read_host_layout() {
  namespace fs = std::filesystem;
  HostLayout layout;
  layout.read_only_folders.push_back("/usr");
  for (const char* folder : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
    std::error_code error;
    auto status = fs::symlink_status(folder, error);
    if (error || !fs::exists(status)) {
      continue;
    }
    if (fs::is_symlink(status)) {
      layout.links.emplace_back(folder, fs::read_symlink(folder, error).string());
    } else if (fs::is_directory(status)) {
      layout.read_only_folders.push_back(folder);
    }
  }
  for (const char* entry :
       {"/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d", "/etc/alternatives", "/etc/localtime",
        "/etc/java-17-openjdk", "/etc/java-21-openjdk", "/etc/mono", "/etc/R", "/etc/php"}) {
    std::error_code error;
    if (fs::exists(entry, error)) {
      layout.etc_entries.push_back(entry);
    }
  }
  return layout;
}

std::vector<WritablePlace> writable_places(const SandboxLimits& limits) {
  const std::uint64_t scratch =
      std::min(size_in_bytes(limits.scratch_size), size_in_bytes(limits.memory) / 2);
  // Most for /tmp, where the code is written and compiled.
  return {{"/tmp", scratch / 2}, {"/home", scratch / 4}, {"/dev/shm", scratch / 4}};
}

std::uint64_t writable_bytes(const SandboxLimits& limits) {
  std::uint64_t total = 0;
  for (const auto& place : writable_places(limits)) {
    total += place.bytes;
  }
  return total;
}

std::vector<std::string> sandbox_opening_arguments(const std::string& bubblewrap_program,
                                                   const SandboxLimits& limits, const HostLayout& layout,
                                                   bool network_shared) {
  const std::string user_id = limits.user.substr(0, limits.user.find(':'));
  const std::string group_id = limits.user.substr(limits.user.find(':') + 1);
  std::vector<std::string> arguments{
      bubblewrap_program,
      "--unshare-user",
      "--uid",
      user_id,
      "--gid",
      group_id,
      "--disable-userns",
      "--unshare-pid",
      "--unshare-ipc",
      "--unshare-uts",
      "--unshare-cgroup-try",
      "--hostname",
      "sandbox",
      "--die-with-parent",
      "--new-session",
      "--cap-drop",
      "ALL",
  };
  if (!network_shared) {
    arguments.push_back("--unshare-net");
  }
  for (const auto& folder : layout.read_only_folders) {
    arguments.insert(arguments.end(), {"--ro-bind", folder, folder});
  }
  for (const auto& [path, target] : layout.links) {
    arguments.insert(arguments.end(), {"--symlink", target, path});
  }
  for (const auto& entry : layout.etc_entries) {
    arguments.insert(arguments.end(), {"--ro-bind", entry, entry});
  }
  arguments.insert(arguments.end(), {"--proc", "/proc", "--dev", "/dev"});
  for (const auto& place : writable_places(limits)) {
    arguments.insert(arguments.end(), {"--size", std::to_string(place.bytes), "--tmpfs", place.path});
  }
  return arguments;
}

void append_sandbox_closing_arguments(std::vector<std::string>& arguments,
                                      const std::vector<std::pair<std::string, std::string>>& environment) {
  // bwrap's own tmpfs for the root and for /dev would take anything, without a size.
  arguments.insert(arguments.end(), {"--dir", sandbox_home, "--remount-ro", "/dev", "--remount-ro", "/"});
  arguments.insert(arguments.end(), {"--chdir", "/tmp", "--clearenv", "--setenv", "PATH", sandbox_path,
                                     "--setenv", "HOME", sandbox_home, "--setenv", "LANG", "C.UTF-8"});
  for (const auto& [name, value] : environment) {
    arguments.insert(arguments.end(), {"--setenv", name, value});
  }
  arguments.push_back("--");
}

std::vector<std::string> bubblewrap_arguments(const std::string& bubblewrap_program,
                                              const LanguageSandbox& sandbox, const SandboxLimits& limits,
                                              const HostLayout& layout) {
  auto arguments = sandbox_opening_arguments(bubblewrap_program, limits, layout, false);
  std::vector<std::pair<std::string, std::string>> environment;
  for (const std::string& variable : sandbox.environment) {
    const auto equals = variable.find('=');
    environment.emplace_back(variable.substr(0, equals), variable.substr(equals + 1));
  }
  append_sandbox_closing_arguments(arguments, environment);
  arguments.insert(arguments.end(), {"/bin/sh", "-c", sandbox.container_script});
  return arguments;
}

std::uint64_t size_in_bytes(const std::string& text) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) {
    return 0;
  }
  std::size_t digits = 0;
  std::uint64_t value = std::stoull(text, &digits);
  const std::string unit = text.substr(digits);
  if (unit.empty() || unit == "b") {
    return value;
  }
  if (unit == "k") {
    return value << 10;
  }
  if (unit == "m") {
    return value << 20;
  }
  if (unit == "g") {
    return value << 30;
  }
  return 0;
}

} // namespace kavri::runner
