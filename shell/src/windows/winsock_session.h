#pragma once

#include "support/result.h"

namespace kavri {

// Starts Winsock for this process on first use and keeps it for the process's life.
Outcome ensure_winsock_session();

} // namespace kavri
