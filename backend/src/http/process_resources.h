#pragma once

#include <cstddef>

namespace kavri::http::process_resources {

// Every open connection holds a descriptor: lifts the process's own limit on
// them as far as the system allows.
void raise_open_file_limit();

// Blocks of at least `threshold_bytes` get memory of their own from the
// system, returned to it when freed, rather than staying in the allocator's heaps.
void keep_large_blocks_apart(std::size_t threshold_bytes);

// Hands the allocator's free memory back to the system after a large request.
void return_free_memory();

} // namespace kavri::http::process_resources
