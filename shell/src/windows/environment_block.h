#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kavri {

// The environment block CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT:
// the `inherited` "NAME=value" entries, with each of `assignments` set over
// them (names compared without regard to case, as Windows does), sorted by
// name without regard to case, each entry ended by a null and the block by one
// more. Entries whose name starts with '=' (the current folder of each drive)
// are kept as they are.
std::wstring windows_environment_block(const std::vector<std::wstring>& inherited,
                                       const std::vector<std::pair<std::wstring, std::wstring>>& assignments);

// The "NAME=value" entries of this process's environment.
std::vector<std::wstring> current_environment_entries();

} // namespace kavri
