#include "app/shell_application.h"

#include "support/identity.h"

namespace kavri {

void ShellApplication::on_setup(SetupConcluded concluded) {
  m_launch.begin([this, concluded = std::move(concluded)](const Outcome& outcome) {
    on_launch_concluded(outcome, concluded);
  });
}

void ShellApplication::on_launch_concluded(const Outcome& outcome, const SetupConcluded& concluded) {
  if (!outcome.ok()) {
    m_sidecar = SidecarStatus::Failed;
    // Its page may be loading already; the window goes before anyone sees it.
    (void)m_windows.destroy_window(identity::main_window_label);
    concluded(outcome);
    return;
  }
  m_sidecar = SidecarStatus::Kept;
  if (m_forward_requested_while_launching)
    bring_main_window_forward();
  m_timer.call_after(show_delay_after_launch, [this] { bring_main_window_forward(); });
  concluded(outcome);
}

void ShellApplication::bring_main_window_forward() {
  if (m_sidecar == SidecarStatus::Launching)
    m_forward_requested_while_launching = true;
  if (m_sidecar == SidecarStatus::Kept)
    m_windows.post_bring_forward(identity::main_window_label);
}

void ShellApplication::on_page_load(std::string_view window_label, LoadEvent event) {
  if (window_label != identity::main_window_label || event != LoadEvent::Finished)
    return;
  bring_main_window_forward();
}

void ShellApplication::on_second_launch(const std::vector<std::string>&, const std::string&) {
  bring_main_window_forward();
}

void ShellApplication::on_exit(ExitPhase) {
  // The process ends either way; a failed stop has nobody left to tell.
  (void)stop_backend(m_state);
}

void ShellApplication::on_command_message(std::string_view window_label, std::string_view message,
                                          CommandReply reply) {
  m_bridge.handle_message(window_label, message, std::move(reply));
}

} // namespace kavri
