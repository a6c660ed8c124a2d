#include "mcp/protocol_versions.h"

#include <algorithm>
#include <array>

namespace kavri::mcp {
namespace {

// What we use is the same in each: initialize, tools/list with cursors,
// tools/call with progress and cancellation, ping. 2024-11-05 lacks tool
// titles and structured content, which are read only when present.
constexpr std::array<std::string_view, 4> supported_versions = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                                "2024-11-05"};

} // namespace

const char* newest_protocol_version() { return supported_versions.front().data(); }

bool is_supported_protocol_version(std::string_view version) {
  return std::find(supported_versions.begin(), supported_versions.end(), version) != supported_versions.end();
}

} // namespace kavri::mcp
