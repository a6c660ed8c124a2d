#include "common/startup_progress.h"

#include <algorithm>
#include <cmath>

namespace kavri::common {

void StartupProgress::report_upgrade(double fraction) {
  const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
  // Progress only ever moves forward, whatever order reports arrive in.
  int shown = m_upgrade_percent.load(std::memory_order_relaxed);
  while (percent > shown && !m_upgrade_percent.compare_exchange_weak(shown, percent)) {
  }
}

std::string StartupProgress::phase_name() const {
  switch (phase()) {
  case Phase::Upgrading:
    return "upgrading";
  case Phase::Starting:
    return "starting";
  case Phase::Ready:
    return "ready";
  }
  return "starting";
}

std::string StartupProgress::unavailable_detail() const {
  if (phase() == Phase::Upgrading) {
    return "Kavri is upgrading your chats (" + std::to_string(upgrade_percent()) +
           "%). Try again when the upgrade is done.";
  }
  return "Kavri is still starting. Try again in a moment.";
}

} // namespace kavri::common
