#include "features/runs/run_registry.h"

#include "common/domain_error.h"
#include "common/log.h"

#include <thread>

namespace kavri::runs {

std::string RunRegistry::thread_key(const std::string& user_id, const std::string& thread_id) {
  // A NUL cannot occur in either id, so the key is unambiguous.
  return user_id + std::string(1, '\0') + thread_id;
}

std::shared_ptr<LiveRun> RunRegistry::try_register(RunIdentity identity) {
  std::lock_guard lock(m_mutex);
  if (!m_held_back_reason.empty()) {
    throw common::conflict(m_held_back_reason);
  }
  const std::string key = thread_key(identity.user_id, identity.thread_id);
  if (m_run_by_thread.contains(key)) {
    return nullptr;
  }
  auto run = std::make_shared<LiveRun>(std::move(identity));
  m_run_by_thread[key] = run->identity().run_id;
  m_runs[run->identity().run_id] = run;
  return run;
}

std::shared_ptr<LiveRun> RunRegistry::find(const std::string& run_id) const {
  std::lock_guard lock(m_mutex);
  const auto found = m_runs.find(run_id);
  return found == m_runs.end() ? nullptr : found->second;
}

std::shared_ptr<LiveRun> RunRegistry::find_for_thread(const std::string& user_id,
                                                      const std::string& thread_id) const {
  std::lock_guard lock(m_mutex);
  const auto run_id = m_run_by_thread.find(thread_key(user_id, thread_id));
  if (run_id == m_run_by_thread.end()) {
    return nullptr;
  }
  const auto found = m_runs.find(run_id->second);
  return found == m_runs.end() ? nullptr : found->second;
}

void RunRegistry::remove(const std::string& run_id) {
  std::lock_guard lock(m_mutex);
  const auto found = m_runs.find(run_id);
  if (found == m_runs.end()) {
    return;
  }
  const auto& identity = found->second->identity();
  m_run_by_thread.erase(thread_key(identity.user_id, identity.thread_id));
  m_runs.erase(found);
  m_workers_done.notify_all();
}

void RunRegistry::start_worker(std::function<void()> work) {
  {
    std::lock_guard lock(m_mutex);
    ++m_active_workers;
  }
  std::thread([this, work = std::move(work)] {
    try {
      work();
    } catch (const std::exception& error) {
      common::log_error(std::string("run worker stopped by an unexpected error: ") + error.what());
    }
    // Notify under the lock: once the count reaches zero the registry may be
    // destroyed as soon as the waiter wakes.
    std::lock_guard lock(m_mutex);
    --m_active_workers;
    m_workers_done.notify_all();
  }).detach();
}

void RunRegistry::cancel_all_and_wait() {
  std::vector<std::shared_ptr<LiveRun>> runs;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& [run_id, run] : m_runs) {
      runs.push_back(run);
    }
  }
  for (const auto& run : runs) {
    run->request_cancel(stage_changed_event(stage::stopping));
  }
  std::unique_lock lock(m_mutex);
  m_workers_done.wait(lock, [&] { return m_active_workers == 0; });
}

void RunRegistry::hold_back_and_end_all(std::string reason) {
  {
    std::lock_guard lock(m_mutex);
    m_held_back_reason = std::move(reason);
  }
  cancel_all_and_wait();
  std::unique_lock lock(m_mutex);
  m_workers_done.wait(lock, [&] { return m_runs.empty() && m_active_workers == 0; });
}

void RunRegistry::let_runs_start() {
  std::lock_guard lock(m_mutex);
  m_held_back_reason.clear();
}

} // namespace kavri::runs
