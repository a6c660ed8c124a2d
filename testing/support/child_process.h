#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kavri::test_support {

// A program started for a test. The destructor kills it (SIGKILL) and reaps it;
// should the test process die first (an abort, a crash, SIGKILL), the kernel
// kills it too, because it gets SIGKILL when the starting thread ends. Start
// children from a thread that outlives them (the test's own thread). On
// Windows each child runs in a kill-on-close job object instead, which the
// system closes when the test process ends however it ends.
class ChildProcess {
public:
  // environment entries are added to (or replace those of) this process's environment.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment,
               const std::filesystem::path& output_file = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  std::int64_t id() const { return m_id; }
  bool running();
  void kill_now();
  // Exit code, or -signal when it died from a signal; waits for the end. On
  // Windows a program ended by kill_now counts as ended by SIGKILL (-9).
  int wait_for_exit();

private:
  std::int64_t m_id = -1;
  bool m_reaped = false;
  int m_exit_status = 0;
  // Windows: the process handle and its job object.
  std::intptr_t m_process = -1;
  std::intptr_t m_job = -1;
  bool m_killed = false;
};

} // namespace kavri::test_support
