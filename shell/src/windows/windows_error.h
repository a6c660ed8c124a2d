#pragma once

#include "support/result.h"

#include <cstdint>

namespace kavri {

// The system's own text for a Windows error code (GetLastError, WSAGetLastError).
Failure windows_failure(std::uint32_t error_code);
// The same for the calling thread's last error.
Failure last_windows_failure();

} // namespace kavri
