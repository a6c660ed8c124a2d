#include "features/tools/installed_folders.h"

#include <algorithm>
#include <filesystem>

namespace kavri::tools {
namespace {

namespace fs = std::filesystem;

bool is_within(const fs::path& path, const fs::path& folder) {
  auto [folder_end, path_end] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end();
}

bool is_system_path(const fs::path& path) {
  for (const char* folder : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
    if (is_within(path, folder)) {
      return true;
    }
  }
  return false;
}

// The package folder around a file: the outermost node_modules, or the
// folder holding a virtual environment's pyvenv.cfg.
std::optional<fs::path> package_around(const fs::path& file) {
  std::optional<fs::path> outermost_node_modules;
  for (fs::path folder = file.parent_path(); folder != folder.root_path(); folder = folder.parent_path()) {
    if (folder.filename() == "node_modules") {
      outermost_node_modules = folder;
    }
  }
  if (outermost_node_modules) {
    return outermost_node_modules;
  }
  std::error_code error;
  for (fs::path folder = file.parent_path(); folder != folder.root_path(); folder = folder.parent_path()) {
    if (fs::exists(folder / "pyvenv.cfg", error)) {
      return folder;
    }
  }
  return std::nullopt;
}

std::optional<fs::path> visible_part(const fs::path& file, const fs::path& home) {
  if (is_system_path(file)) {
    return std::nullopt;
  }
  if (!home.empty() && is_within(file, home)) {
    auto inside_home = file.lexically_relative(home);
    if (!inside_home.empty() && inside_home.begin()->string().starts_with(".")) {
      return std::nullopt;
    }
  }
  fs::path folder = package_around(file).value_or(file.parent_path());
  const bool covers_home = !home.empty() && is_within(home, folder);
  if (covers_home || folder == folder.root_path()) {
    return file;
  }
  return folder;
}

} // namespace

std::optional<std::string> resolve_command(const std::string& command) {
  std::error_code error;
  if (command.find('/') != std::string::npos) {
    return fs::path(command).is_absolute() && fs::is_regular_file(command, error) ? std::optional(command)
                                                                                  : std::nullopt;
  }
  // The sandbox's own search path, not the backend's: a shim or a version
  // manager's folder on the backend's PATH may be nothing the sandbox sees.
  for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    auto candidate = fs::path(folder) / command;
    if (fs::is_regular_file(candidate, error)) {
      return candidate.string();
    }
  }
  return std::nullopt;
}

std::vector<std::string> installed_folders_for(const std::string& resolved_command,
                                               const std::vector<std::string>& arguments,
                                               const std::string& home_folder) {
  std::error_code error;
  const fs::path home = home_folder.empty() ? fs::path() : fs::weakly_canonical(home_folder, error);
  std::vector<std::string> folders;
  auto add = [&](const std::string& candidate) {
    if (!fs::path(candidate).is_absolute() || !fs::is_regular_file(candidate, error)) {
      return;
    }
    // Through links: node_modules/.bin entries point into their package.
    for (const fs::path& file : {fs::path(candidate).lexically_normal(), fs::canonical(candidate, error)}) {
      if (error) {
        continue;
      }
      if (auto part = visible_part(file, home)) {
        if (std::find(folders.begin(), folders.end(), part->string()) == folders.end()) {
          folders.push_back(part->string());
        }
      }
    }
  };
  add(resolved_command);
  for (const auto& argument : arguments) {
    add(argument);
  }
  return folders;
}

} // namespace kavri::tools
