#include "http/process_resources.h"

namespace kavri::http::process_resources {

// Sockets are handles, which Windows does not count against a per-process
// limit the way POSIX counts descriptors.
void raise_open_file_limit() {}

// The Windows heap already serves blocks above about half a mebibyte with
// memory of their own and releases it when they are freed.
void keep_large_blocks_apart(std::size_t) {}
void return_free_memory() {}

} // namespace kavri::http::process_resources
