#pragma once

#include <functional>

namespace kavri::test_support {

// Runs `work` in a forked child that calls `stop_here()` at the point where it
// should be cut off; the parent then ends it with SIGKILL, as a killed backend
// or a power cut would, with whatever it had open left open. True when the
// child reached that point (false when it finished or failed first).
bool killed_part_way(const std::function<void(const std::function<void()>& stop_here)>& work);

} // namespace kavri::test_support
