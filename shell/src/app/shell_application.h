#pragma once

#include "bridge/command_bridge.h"
#include "platform/event_loop_timer.h"
#include "platform/window_platform.h"
#include "supervisor/backend_launch.h"
#include "supervisor/backend_supervisor.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kavri {

enum class LoadEvent {
  Started,
  Finished,
};

enum class ExitPhase {
  Requested,
  Final,
};

inline constexpr std::chrono::milliseconds show_delay_after_launch{500};

// What the shell adds on top of the window platform: the managed state, the
// set-up hook, the page-load hook, the second-launch callback, the exit
// callback and the command handler. Every hook runs on the event-loop thread.
class ShellApplication {
public:
  using SetupConcluded = std::function<void(const Outcome&)>;

  ShellApplication(SupervisorPlatform supervisor, WindowPlatform& windows, EventLoopTimer& timer,
                   ExportSaver* export_saver = nullptr)
      : m_supervisor(supervisor),
        m_windows(windows),
        m_timer(timer),
        m_bridge{m_supervisor, m_state, m_windows, &m_launch, export_saver} {}

  // Launches the sidecar while the main window and its page go on loading.
  // Concluded hears the launch's outcome, possibly before this returns. On
  // success the main window may be shown from then on (at once if its page
  // has already loaded, at the latest 500 ms later); on failure, which is
  // fatal to the caller, the main window is destroyed without ever showing.
  void on_setup(SetupConcluded concluded);
  void on_page_load(std::string_view window_label, LoadEvent event);
  // The second process's command line and folder are of no use here.
  void on_second_launch(const std::vector<std::string>& arguments, const std::string& working_directory);
  // Runs for the exit request and for the final exit; stopping twice is harmless.
  void on_exit(ExitPhase phase);
  // Answers through reply, which may come after the call returns (see CommandBridge).
  void on_command_message(std::string_view window_label, std::string_view message, CommandReply reply);

  BackendState& backend_state() { return m_state; }

private:
  enum class SidecarStatus {
    Launching,
    Kept,
    Failed,
  };

  void on_launch_concluded(const Outcome& outcome, const SetupConcluded& concluded);
  // Nothing shows the main window before its sidecar is kept; a request
  // made earlier is carried out at that moment, and never after a failure.
  void bring_main_window_forward();

  BackendState m_state;
  SupervisorPlatform m_supervisor;
  WindowPlatform& m_windows;
  EventLoopTimer& m_timer;
  BackendLaunch m_launch{m_supervisor, m_state, m_timer};
  CommandBridge m_bridge;
  SidecarStatus m_sidecar{SidecarStatus::Launching};
  bool m_forward_requested_while_launching{false};
};

} // namespace kavri
