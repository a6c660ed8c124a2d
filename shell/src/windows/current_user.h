#pragma once

#include "support/result.h"

#include <string>

namespace kavri {

// The security identifier of the user this process runs as, in its text form ("S-1-5-21-...").
Result<std::wstring> current_user_sid();

} // namespace kavri
