#include "tool_turn.h"

#include <sstream>

namespace fake_ollama {

namespace {

constexpr std::size_t quoted_result_length = 200;

std::string role_of(const nlohmann::json& message) {
  return message.is_object() ? message.value("role", std::string()) : std::string();
}

// `call:<name> <json object>` lines, and `repeat:N` (how many model turns in a
// row ask for the calls; 1 when absent).
struct ScriptedCalls {
  nlohmann::json calls = nlohmann::json::array();
  std::size_t repeat = 1;
};

ScriptedCalls scripted_calls_of(const std::string& prompt) {
  ScriptedCalls scripted;
  std::istringstream lines(prompt);
  std::string line;
  while (std::getline(lines, line)) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos) {
      continue;
    }
    line = line.substr(start);
    if (line.rfind("repeat:", 0) == 0) {
      scripted.repeat = static_cast<std::size_t>(std::stoul("0" + line.substr(7)));
      continue;
    }
    if (line.rfind("call:", 0) != 0) {
      continue;
    }
    const std::string rest = line.substr(5);
    const auto space = rest.find(' ');
    const std::string name = rest.substr(0, space);
    nlohmann::json arguments = nlohmann::json::object();
    if (space != std::string::npos) {
      const auto parsed = nlohmann::json::parse(rest.substr(space + 1), nullptr, false);
      if (parsed.is_object()) {
        arguments = parsed;
      }
    }
    if (!name.empty()) {
      scripted.calls.push_back({{"function", {{"name", name}, {"arguments", arguments}}}});
    }
  }
  return scripted;
}

} // namespace

ToolTurn tool_turn_for(const nlohmann::json& messages) {
  ToolTurn turn;
  if (!messages.is_array() || messages.empty()) {
    return turn;
  }
  std::size_t last_user = messages.size();
  for (std::size_t index = messages.size(); index-- > 0;) {
    if (role_of(messages[index]) == "user") {
      last_user = index;
      break;
    }
  }
  if (last_user == messages.size()) {
    return turn;
  }
  std::size_t steps_done = 0;
  for (std::size_t index = last_user + 1; index < messages.size(); ++index) {
    if (role_of(messages[index]) == "assistant" && messages[index].contains("tool_calls")) {
      ++steps_done;
    }
  }
  const auto scripted = scripted_calls_of(messages[last_user].value("content", std::string()));
  if (!scripted.calls.empty() && steps_done < scripted.repeat) {
    turn.tool_calls = scripted.calls;
    return turn;
  }
  // The answers of the latest step: the "tool" messages at the end.
  std::string answer;
  for (std::size_t index = messages.size(); index-- > last_user + 1 && role_of(messages[index]) == "tool";) {
    const auto& message = messages[index];
    std::string content = message.value("content", std::string());
    if (content.size() > quoted_result_length) {
      content.resize(quoted_result_length);
    }
    const std::string sentence =
        "Tool " + message.value("tool_name", std::string()) + " answered: " + content;
    answer = answer.empty() ? sentence : sentence + "\n" + answer;
  }
  if (!answer.empty()) {
    turn.answer = answer;
  }
  return turn;
}

} // namespace fake_ollama
