#pragma once

#include "features/runs/live_run.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kavri::runs {

// The runs this process is working on, and the worker threads doing it.
// A chat has at most one unfinished run at a time.
class RunRegistry {
public:
  // nullptr when the chat already has an unfinished run. While new runs are
  // held back, throws a conflict with the reason.
  std::shared_ptr<LiveRun> try_register(RunIdentity identity);
  std::shared_ptr<LiveRun> find(const std::string& run_id) const;
  std::shared_ptr<LiveRun> find_for_thread(const std::string& user_id, const std::string& thread_id) const;
  // Called by the worker once the run's final state is stored.
  void remove(const std::string& run_id);

  // Runs the work on its own thread; the registry knows when it is done.
  void start_worker(std::function<void()> work);
  // Cancels every run and waits for the workers, for a polite shutdown.
  void cancel_all_and_wait();
  // Holds back new runs (with `reason` for whoever tries one), cancels every
  // run and waits until each has stored its end, so that none writes into
  // data that is about to be replaced.
  void hold_back_and_end_all(std::string reason);
  void let_runs_start();

private:
  static std::string thread_key(const std::string& user_id, const std::string& thread_id);

  mutable std::mutex m_mutex;
  std::condition_variable m_workers_done;
  std::map<std::string, std::shared_ptr<LiveRun>> m_runs;
  std::map<std::string, std::string> m_run_by_thread;
  int m_active_workers = 0;
  // Not empty while new runs are held back.
  std::string m_held_back_reason;
};

} // namespace kavri::runs
