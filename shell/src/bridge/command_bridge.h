#pragma once

#include "bridge/shell_commands.h"
#include "platform/export_saver.h"
#include "platform/window_platform.h"
#include "supervisor/backend_launch.h"

#include <functional>
#include <string>
#include <string_view>

namespace kavri {

using CommandReply = std::function<void(std::string answer)>;

// Routes one page call: the shell's two commands for every window, then the
// platform's window commands for windows allowed to use them.
class CommandBridge {
public:
  // With a start-up launch, the shell's two commands wait for it (see below).
  CommandBridge(SupervisorPlatform supervisor, BackendState& state, WindowPlatform& windows,
                BackendLaunch* start_up_launch = nullptr, ExportSaver* export_saver = nullptr)
      : m_supervisor(supervisor),
        m_state(state),
        m_windows(windows),
        m_start_up_launch(start_up_launch),
        m_export_saver(export_saver) {}

  Result<Json> invoke(std::string_view window_label, std::string_view name, const Json& arguments);

  // The page's message is {"name": ..., "args": ...}; the answer is
  // {"ok": true, "value": ...} or {"ok": false, "error": "<text>"}.
  std::string handle_message(std::string_view window_label, std::string_view message);
  // The same answer through reply. While the start-up launch still checks
  // its sidecar, the shell's own two commands are answered once it has
  // concluded: the record is about to exist, and "not available" would be
  // wrong; every other command is answered at once, but for save_export,
  // which answers once the person has chosen and the file is written.
  void handle_message(std::string_view window_label, std::string_view message, CommandReply reply);

private:
  void save_export(std::string_view window_label, const Json& arguments, CommandReply reply);

  SupervisorPlatform m_supervisor;
  BackendState& m_state;
  WindowPlatform& m_windows;
  BackendLaunch* m_start_up_launch{nullptr};
  ExportSaver* m_export_saver{nullptr};
};

std::string encode_reply(const Result<Json>& reply);

} // namespace kavri
