#pragma once

// Windows tests only: what a file's access list says, in text a test can compare.

#include <filesystem>
#include <set>
#include <string>

namespace kavri::test_support {

// The SID of the user this process runs as, as text ("S-1-5-21-…"), or "?".
std::string current_user_sid();

// Whom the access list of a file lets in ("allow:" and the SID of each entry),
// and whether the list is protected from what its parent passes down.
struct AccessList {
  std::set<std::string> entries;
  bool is_protected = false;
};
AccessList access_list_of(const std::filesystem::path& path);

} // namespace kavri::test_support
