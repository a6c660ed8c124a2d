#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace kavri::common {

// Where the backend is in its start: it listens before its database is
// upgraded, so that a long upgrade reads as progress rather than as a dead
// process. Written by the starting thread, read by request threads.
class StartupProgress {
public:
  enum class Phase { Upgrading, Starting, Ready, Failed };

  // `fraction` of the upgrade done, from 0 to 1.
  void report_upgrade(double fraction);
  void mark_starting() { m_phase.store(Phase::Starting, std::memory_order_release); }
  // Everything the routes use is in place once this has been called.
  void mark_ready() { m_phase.store(Phase::Ready, std::memory_order_release); }
  // The start cannot go on; `detail` tells people what happened to their data
  // and what to do, and every route but the status answers with it.
  void mark_failed(std::string detail);

  Phase phase() const { return m_phase.load(std::memory_order_acquire); }
  bool is_ready() const { return phase() == Phase::Ready; }
  // Whole percent of the upgrade done.
  int upgrade_percent() const { return m_upgrade_percent.load(std::memory_order_relaxed); }

  // "upgrading", "starting", "ready" or "failed".
  std::string phase_name() const;
  // Why the start failed, once it has.
  std::optional<std::string> failure_detail() const;
  // Why a request cannot be served yet, in words.
  std::string unavailable_detail() const;

private:
  std::atomic<Phase> m_phase{Phase::Upgrading};
  std::atomic<int> m_upgrade_percent{0};
  mutable std::mutex m_failure_mutex;
  std::string m_failure_detail;
};

} // namespace kavri::common
