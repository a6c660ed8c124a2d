#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace kavri::runs {

// The body of POST /vude after validation.
struct ChatRunRequest {
  std::string prompt;
  std::string user_id;
  std::string thread_id;
  std::string vude_model;
  std::optional<double> temperature;
  std::string reasoning_mode = "off";
  std::optional<std::string> thread_title;
  bool cross_vude_memory = true;
  bool auto_compact_long_chats = true;
  // Stored on the chat for this and later runs when given.
  std::optional<bool> use_tools;
  nlohmann::json attachments = nlohmann::json::array();
};

// Throws 422 (an invalid DomainError or the field readers' ApiError) naming the field at fault.
ChatRunRequest parse_chat_run_request(const nlohmann::json& body);

// The title of a chat started without one: the first line of its prompt, shortened.
std::string title_from_prompt(const std::string& prompt);

} // namespace kavri::runs
