#pragma once

namespace kavri::test_support {

// Windows only: makes Winsock usable in this process (once; later calls do nothing).
void start_windows_sockets();

} // namespace kavri::test_support
