#include "bridge/command_bridge.h"

#include "bridge/export_command.h"
#include "bridge/permissions.h"
#include "bridge/window_commands.h"
#include "support/identity.h"

#include <exception>

namespace kavri {

Result<Json> CommandBridge::invoke(std::string_view window_label, std::string_view name,
                                   const Json& arguments) {
  // A stray exception must not take the shell down with it; the lock it
  // passed through is poisoned and says so on the next call.
  try {
    if (auto answer = handle_shell_command(name, m_supervisor, m_state))
      return *answer;
    if (is_refused_window_command(name))
      return Failure{"The command " + std::string(name) + " is not allowed from the page."};
    if (!is_window_command(name))
      return Failure{"Unknown command: " + std::string(name)};
    if (!window_may_use_platform_commands(window_label))
      return Failure{"The command " + std::string(name) + " is not allowed in this window."};
    return *handle_window_command(window_label, name, arguments, m_windows);
  } catch (const std::exception& error) {
    return Failure{error.what()};
  }
}

std::string CommandBridge::handle_message(std::string_view window_label, std::string_view message) {
  auto parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("name") || !parsed["name"].is_string())
    return encode_reply(Failure{"The command message is malformed."});
  Json arguments = parsed.contains("args") ? parsed["args"] : Json::object();
  return encode_reply(invoke(window_label, parsed["name"].get<std::string>(), arguments));
}

void CommandBridge::handle_message(std::string_view window_label, std::string_view message,
                                   CommandReply reply) {
  auto parsed = Json::parse(message, nullptr, false);
  if (parsed.is_object() && parsed.contains("name") && parsed["name"] == save_export_command) {
    save_export(window_label, parsed.contains("args") ? parsed["args"] : Json::object(), std::move(reply));
    return;
  }
  if (m_start_up_launch && m_start_up_launch->is_pending()) {
    const bool names_shell_command = parsed.is_object() && parsed.contains("name") &&
                                     parsed["name"].is_string() &&
                                     is_shell_command(parsed["name"].get<std::string>());
    if (names_shell_command) {
      m_start_up_launch->when_concluded([this, label = std::string(window_label), text = std::string(message),
                                         reply = std::move(reply)] { reply(handle_message(label, text)); });
      return;
    }
  }
  reply(handle_message(window_label, message));
}

void CommandBridge::save_export(std::string_view window_label, const Json& arguments, CommandReply reply) {
  // A runner window shows a program's output; only the main window holds
  // the person's chats and asks where they go.
  if (window_label != identity::main_window_label) {
    reply(encode_reply(Failure{"The command save_export is not allowed in this window."}));
    return;
  }
  if (!m_export_saver) {
    reply(encode_reply(Failure{"This shell cannot save files."}));
    return;
  }
  auto request = export_save_request(arguments, m_state);
  if (!request.ok()) {
    reply(encode_reply(request.failure()));
    return;
  }
  m_export_saver->save(std::move(request.value()),
                       [reply = std::move(reply)](Result<Json> saved) { reply(encode_reply(saved)); });
}

std::string encode_reply(const Result<Json>& reply) {
  Json envelope = Json::object();
  envelope["ok"] = reply.ok();
  if (reply.ok())
    envelope["value"] = reply.value();
  else
    envelope["error"] = reply.error();
  // Invalid UTF-8 in a failure text is replaced rather than throwing here.
  return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace kavri
