#include "features/runner/run_code_tool.h"

#include "common/text.h"

#include <chrono>

namespace kavri::runner {

namespace {

constexpr std::chrono::milliseconds stop_check_interval{200};

service::ToolCallOutcome error_outcome(const std::string& message) { return {message, true, message.size()}; }

std::string text_argument(const nlohmann::json& arguments, const char* name) {
  const auto found = arguments.find(name);
  return found != arguments.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string output_text(const std::string& stdout_text, const std::string& stderr_text, int exit_code) {
  std::string text = "exit code: " + std::to_string(exit_code) + "\n";
  text += "stdout:\n" + (stdout_text.empty() ? std::string("(empty)\n") : stdout_text);
  if (!text.ends_with('\n')) {
    text += '\n';
  }
  text += "stderr:\n" + (stderr_text.empty() ? std::string("(empty)") : stderr_text);
  return text;
}

} // namespace

RunCodeTool::RunCodeTool(std::shared_ptr<CodeRunner> code_runner) : m_code_runner(std::move(code_runner)) {}

std::vector<service::ToolSpecification> RunCodeTool::available_tools(bool,
                                                                     std::vector<std::string>& problems) {
  const nlohmann::json languages = m_code_runner->runnable_languages();
  if (languages.empty()) {
    problems.push_back("Run code: " + m_code_runner->availability().reason);
    return {};
  }
  service::ToolSpecification tool;
  tool.server_id = built_in_server_id;
  tool.server_name = built_in_server_name;
  tool.name = run_code_tool_name;
  tool.title = "Run code";
  tool.description =
      "Runs a short program in a sandbox without network access and answers its exit code, standard "
      "output and standard error.";
  tool.input_schema = {
      {"type", "object"},
      {"properties",
       {{"language", {{"type", "string"}, {"enum", languages}, {"description", "The program's language."}}},
        {"code", {{"type", "string"}, {"description", "The whole program."}}}}},
      {"required", {"language", "code"}},
  };
  return {tool};
}

bool RunCodeTool::provides(std::string_view server_id) const { return server_id == built_in_server_id; }

service::ToolCallOutcome RunCodeTool::call(const service::ToolSpecification&, const nlohmann::json& arguments,
                                           std::stop_token stop,
                                           const std::function<void(const service::ToolProgress&)>&) {
  const std::string language_name = text_argument(arguments, "language");
  const auto language = find_sandbox_language(language_name);
  if (!language) {
    return error_outcome("The sandbox does not run the language \"" + language_name + "\".");
  }
  std::string code = text_argument(arguments, "code");
  if (common::trim(code).empty()) {
    return error_outcome("There is no code to run: \"code\" is empty.");
  }
  auto started = m_code_runner->start(*language, std::move(code));
  if (auto* message = std::get_if<std::string>(&started)) {
    return error_outcome(*message);
  }
  const auto run = std::get<std::shared_ptr<CodeRun>>(started);
  std::string stdout_text;
  std::string stderr_text;
  std::size_t next = 0;
  while (true) {
    if (stop.stop_requested()) {
      m_code_runner->stop(run->run_id());
      return error_outcome("The run was stopped.");
    }
    auto batch = run->events().events_from(next, stop_check_interval);
    next += batch.events.size();
    for (const auto& event : batch.events) {
      if (event.value("type", std::string()) == "output") {
        auto& target = event.value("stream", std::string()) == "stderr" ? stderr_text : stdout_text;
        target += event.value("chunk", std::string());
      } else if (event.value("type", std::string()) == "exit") {
        const std::string text = output_text(stdout_text, stderr_text, event.value("code", -1));
        return {text, false, text.size()};
      }
    }
  }
}

} // namespace kavri::runner
