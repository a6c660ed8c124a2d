/*
 * Keeps the start phase and upgrade percent in atomics that request threads read without locking;
 * the failure detail sits behind a mutex. mark_failed stores the detail before it publishes Failed
 * with release order, so a reader that sees Failed also finds the detail.
 */
#include "common/startup_progress.h"

#include <algorithm>
#include <cmath>

namespace kavri::common {

void StartupProgress::report_upgrade(double fraction) {
  // Out-of-range fractions are clamped, and flooring keeps 100 for a finished upgrade: 0.999 shows
  // 99.
  const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
  // Progress only ever moves forward, whatever order reports arrive in.
  int shown = m_upgrade_percent.load(std::memory_order_relaxed);
  // A failed compare_exchange_weak reloads shown, and the loop ends once the stored percent is
  // already at least this one.
  while (percent > shown && !m_upgrade_percent.compare_exchange_weak(shown, percent)) {
  }
}

void StartupProgress::mark_failed(std::string detail) {
  {
    std::lock_guard lock(m_failure_mutex);
    m_failure_detail = std::move(detail);
  }
  m_phase.store(Phase::Failed, std::memory_order_release);
}

std::optional<std::string> StartupProgress::failure_detail() const {
  if (phase() != Phase::Failed) {
    return std::nullopt;
  }
  std::lock_guard lock(m_failure_mutex);
  return m_failure_detail;
}

std::string StartupProgress::phase_name() const {
  switch (phase()) {
  case Phase::Upgrading:
    return "upgrading";
  case Phase::Starting:
    return "starting";
  case Phase::Ready:
    return "ready";
  case Phase::Failed:
    return "failed";
  }
  // Reached only for a value outside the enum.
  return "starting";
}

std::string StartupProgress::unavailable_detail() const {
  if (auto failure = failure_detail()) {
    return *failure;
  }
  if (phase() == Phase::Upgrading) {
    return "Kavri is upgrading your chats (" + std::to_string(upgrade_percent()) +
           "%). Try again when the upgrade is done.";
  }
  return "Kavri is still starting. Try again in a moment.";
}

} // namespace kavri::common
