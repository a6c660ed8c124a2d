#include "features/discovery/system_probe.h"

namespace kavri::discovery {

std::string gpu_kind_name(GpuKind kind) {
  switch (kind) {
  case GpuKind::Dedicated:
    return "dedicated";
  case GpuKind::Integrated:
    return "integrated";
  case GpuKind::Unknown:
    break;
  }
  return "unknown";
}

std::string describe_operating_system(const SystemFacts& facts) {
  if (facts.distribution.empty())
    return facts.kernel.empty() ? "Unknown operating system" : facts.kernel;
  if (facts.kernel.empty())
    return facts.distribution;
  return facts.distribution + " · " + facts.kernel;
}

} // namespace kavri::discovery
