#pragma once

#include "platform/export_saver.h"
#include "supervisor/backend_state.h"

#include <string>
#include <string_view>

namespace kavri {

inline constexpr const char* save_export_command = "save_export";

// A file name a save dialog may propose: the last part of what the page
// suggested, without separators, control characters or leading dots, and
// never empty.
std::string safe_file_name(std::string_view suggested);

// Checks the page's {"path", "suggested_name"}: the path must be one of the
// backend's export addresses, so the command cannot fetch anything else with
// the instance token. Needs the running backend's record.
Result<ExportSaveRequest> export_save_request(const Json& arguments, BackendState& state);

} // namespace kavri
