#include "http/process_resources.h"

#include <malloc.h>
#include <sys/resource.h>

namespace kavri::http::process_resources {

void raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

void keep_large_blocks_apart(std::size_t threshold_bytes) {
  // Left to itself the allocator raises this threshold after the first large
  // free and keeps later bodies in its heaps, where neither freeing nor
  // trimming returned them (five 20 MiB requests left ~100 MB resident).
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(threshold_bytes));
}

void return_free_memory() {
  // Large bodies come and go in big blocks that the allocator would
  // otherwise keep, per thread arena, for good.
  ::malloc_trim(0);
}

} // namespace kavri::http::process_resources
