#include "linux/linux_application.h"

#include "app/shell_application.h"
#include "assets/embedded_interface.h"
#include "linux/embedded_scheme.h"
#include "linux/glib_event_loop_timer.h"
#include "linux/gtk_export_saver.h"
#include "linux/gtk_window_platform.h"
#include "linux/linux_process_launcher.h"
#include "linux/linux_system_services.h"
#include "linux/single_instance_guard.h"
#include "linux/webdriver_automation.h"
#include "support/identity.h"

#include <glib-unix.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

namespace kavri {

namespace {

constexpr const char* no_display_message =
    "kavri-vude needs a graphical display: set DISPLAY or WAYLAND_DISPLAY (for example run it under "
    "xvfb-run).";

bool has_display_variable() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

HandOver this_launch(int argc, char** argv) {
  HandOver hand_over;
  std::error_code ignored;
  hand_over.working_directory = std::filesystem::current_path(ignored).string();
  for (int index = 0; index < argc; ++index)
    hand_over.arguments.emplace_back(argv[index]);
  return hand_over;
}

// A driver cannot answer a save dialog, so under automation exports may go
// straight to a folder the test names; nowhere else is the dialog skipped.
std::optional<std::filesystem::path> automation_save_folder() {
  const char* folder = std::getenv(automation_save_folder_variable);
  if (!is_webdriver_automation_requested() || !folder || !*folder)
    return std::nullopt;
  return std::filesystem::path(folder);
}

// Everything the event loop's callbacks reach; it lives for the whole process.
struct RunningShell {
  LinuxSystemServices system;
  LinuxProcessLauncher processes;
  GlibEventLoopTimer timer;
  GtkWindowPlatform* windows{nullptr};
  GtkExportSaver* export_saver{nullptr};
  ShellApplication* application{nullptr};
  SingleInstanceGuard* guard{nullptr};
  int exit_code{0};
  bool exit_requested{false};
  std::function<void()> request_exit;
};

gboolean on_termination_signal(gpointer data) {
  static_cast<RunningShell*>(data)->request_exit();
  return G_SOURCE_CONTINUE;
}

gboolean on_hand_over_waiting(gint, GIOCondition, gpointer data) {
  auto& shell = *static_cast<RunningShell*>(data);
  if (auto hand_over = shell.guard->accept_hand_over()) {
    shell.application->on_second_launch(hand_over->arguments, hand_over->working_directory);
    if (auto* observer = shell.windows->observer())
      observer->second_launch_received();
  }
  return G_SOURCE_CONTINUE;
}

void run_setup_hook(RunningShell* shell) {
  shell->application->on_setup([shell](const Outcome& setup) {
    // Asked to end while the launch was still checking its sidecar: the
    // stop that ended it is not a failed start.
    if (setup.ok() || shell->exit_requested)
      return;
    std::cerr << "Failed to setup app: " << setup.error() << std::endl;
    shell->exit_code = 1;
    // After the main window's destruction, which the application has posted;
    // also when some other window would keep the loop running.
    g_idle_add(
        [](gpointer data) -> gboolean {
          static_cast<RunningShell*>(data)->request_exit();
          return G_SOURCE_REMOVE;
        },
        shell);
  });
}

} // namespace

int run_linux_application(int argc, char** argv, TestHooks test_hooks) {
  if (!has_display_variable() || !gtk_init_check(&argc, &argv)) {
    std::cerr << no_display_message << std::endl;
    return 1;
  }

  auto guard = SingleInstanceGuard::acquire(identity::application_identifier);
  if (!guard.ok()) {
    std::cerr << "kavri-vude: the single-instance guard could not be set up: " << guard.error() << std::endl;
    return 1;
  }
  if (guard.value().role() == SingleInstanceGuard::Role::Secondary) {
    if (auto handed = guard.value().hand_over(this_launch(argc, argv)); !handed.ok()) {
      std::cerr << "kavri-vude: " << handed.error() << std::endl;
      return 1;
    }
    return 0;
  }

  // The web view keeps its own data below the application's data folder.
  g_set_prgname(identity::application_identifier);
  g_set_application_name(identity::product_name);

  // Deliberately never destroyed: a timer or a posted window request may
  // still reach it while the process is ending.
  auto* shell = new RunningShell;
  shell->guard = &guard.value();
  auto* context = webkit_web_context_get_default();
  register_embedded_scheme(context, embedded::asset_table(), PolicyVariant::Packaged);
  shell->windows = new GtkWindowPlatform(context, embedded::asset_table());
  if (is_webdriver_automation_requested())
    allow_webdriver_automation(context, *shell->windows);
  shell->export_saver = new GtkExportSaver(
      [windows = shell->windows]() -> GtkWindow* {
        auto* view = windows->web_view(identity::main_window_label);
        return view ? GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))) : nullptr;
      },
      automation_save_folder());
  shell->application = new ShellApplication(SupervisorPlatform{shell->system, shell->processes},
                                            *shell->windows, shell->timer, shell->export_saver);

  GtkWindowPlatform::Hooks hooks;
  hooks.page_load = [shell](std::string_view label, LoadEvent event) {
    shell->application->on_page_load(label, event);
  };
  hooks.command = [shell](std::string_view label, std::string_view message, CommandReply reply) {
    shell->application->on_command_message(label, message, std::move(reply));
  };
  shell->request_exit = [shell] {
    if (shell->exit_requested)
      return;
    shell->exit_requested = true;
    shell->application->on_exit(ExitPhase::Requested);
    gtk_main_quit();
  };
  hooks.last_window_closed = shell->request_exit;
  shell->windows->set_hooks(std::move(hooks));
  if (test_hooks.attach)
    shell->windows->set_observer(test_hooks.attach(*shell->windows));

  g_unix_fd_add(guard.value().listening_descriptor(), G_IO_IN, on_hand_over_waiting, shell);
  // Being asked to end by the system is treated like closing the last
  // window, so the sidecar never outlives the shell.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(signal_number, on_termination_signal, shell);

  // The sidecar first: its survival check then runs on the loop's timer
  // while the window, its web view and the page are made and loaded.
  run_setup_hook(shell);
  if (shell->exit_code != 0)
    return shell->exit_code; // It failed before any wait: no window was made.
  if (auto created = shell->windows->create_main_window(); !created.ok()) {
    std::cerr << "kavri-vude: " << created.error() << std::endl;
    shell->application->on_exit(ExitPhase::Final);
    return 1;
  }
  gtk_main();

  if (shell->exit_code != 0)
    return shell->exit_code;
  shell->application->on_exit(ExitPhase::Final);
  return 0;
}

} // namespace kavri
