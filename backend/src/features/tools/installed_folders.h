#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavri::tools {

// The full path of a server's command: itself when it is a full path to a
// file, else found in the sandbox's search path (/usr/local/bin, /usr/bin, /bin).
std::optional<std::string> resolve_command(const std::string& command);

// What of a server's own installed files its sandbox must see, read-only:
// for the command and each argument that names an existing file outside the
// system folders (which every sandbox sees), the package around it: the
// outermost node_modules folder, a Python virtual environment, or else the
// file's own folder. Never the home folder or a folder above it (the file
// alone then), and never anything under a hidden folder of the home folder
// such as ~/.ssh.
std::vector<std::string> installed_folders_for(const std::string& resolved_command,
                                               const std::vector<std::string>& arguments,
                                               const std::string& home_folder);

} // namespace kavri::tools
