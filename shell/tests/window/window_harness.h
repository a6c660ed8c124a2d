#pragma once

#include "fixtures/test_support.h"

#include <sys/types.h>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kavri::testing {

inline constexpr auto window_deadline = std::chrono::seconds(60);

// A private X server for one test; -displayfd tells us when it is ready.
class VirtualDisplay {
public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return m_name; }

private:
  pid_t m_process{-1};
  std::string m_name;
};

// A started program with its output captured in files.
class RunningProgram {
public:
  RunningProgram(const std::string& program, const std::map<std::string, std::string>& environment,
                 const std::filesystem::path& output_folder, const std::string& output_name);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t id() const { return m_process; }
  // Readable once the program has ended (a pidfd), for waiting on it beside other things.
  int end_descriptor() const { return m_end_descriptor; }
  // The exit code, or nothing if it did not end within the deadline.
  std::optional<int> wait_for_exit(std::chrono::milliseconds deadline = window_deadline);
  std::string standard_error() const { return read_text_file(m_error_path); }

private:
  pid_t m_process{-1};
  int m_end_descriptor{-1};
  std::optional<int> m_exit_code;
  std::filesystem::path m_error_path;
};

// The test side of the shell's control channel (see test_control.h).
class ControlChannel {
public:
  explicit ControlChannel(std::filesystem::path socket_path);
  ~ControlChannel();
  ControlChannel(const ControlChannel&) = delete;
  ControlChannel& operator=(const ControlChannel&) = delete;

  // Waits for the shell to connect; false when it never does.
  bool accept_shell();
  // The same, but also ends the wait when the shell ends without having
  // connected: then it never will, and its standard error says why.
  bool accept_shell(const RunningProgram& shell);
  // Waits for this exact line; every line seen so far counts.
  bool wait_for_line(const std::string& line);
  bool has_seen(const std::string& line) const;
  // Reads until the shell closes its end (it ended) or the deadline passes.
  bool wait_for_end();
  void send(const std::string& line);
  // Runs an async function body in a window's page; throws with the page's error text.
  nlohmann::json evaluate(const std::string& window_label, const std::string& function_body);

private:
  bool read_more(std::chrono::steady_clock::time_point give_up_at);

  std::filesystem::path m_socket_path;
  int m_listener{-1};
  int m_connection{-1};
  bool m_closed{false};
  std::string m_pending;
  std::vector<std::string> m_lines;
  int m_next_request{0};
};

// An installed-looking copy of the shell (the test build) beside the fake
// sidecar, with its own data, runtime folder and display.
class ShellInstallation {
public:
  ShellInstallation();

  std::filesystem::path folder() const { return m_folder.path(); }
  std::filesystem::path sidecar_path() const { return folder() / "app" / "backend" / "kavri-backend"; }
  std::map<std::string, std::string> environment() const;
  std::vector<nlohmann::json> launch_records() const;

  // Starts the shell with the control channel attached.
  std::unique_ptr<RunningProgram> start(ControlChannel& control,
                                        std::map<std::string, std::string> extra = {});
  // Starts the shell without a control channel.
  std::unique_ptr<RunningProgram> start_plain(const std::string& output_name,
                                              std::map<std::string, std::string> extra = {});

private:
  TemporaryDirectory m_folder;
  VirtualDisplay m_display;
  int m_started{0};
};

bool process_has_ended(pid_t process_id);

} // namespace kavri::testing
