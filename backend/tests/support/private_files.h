#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kavri::test_support {

// Why this system cannot show a test who may open a file, or nothing when it
// can: POSIX has the mode bits; Windows has the access list, which Wine
// accepts but does not keep as set.
std::optional<std::string> privacy_not_visible();

// Fails the test unless only the current user may open `path` (on Windows,
// the user and the system). A folder must also let its user in.
void expect_private(const std::filesystem::path& path);

} // namespace kavri::test_support
