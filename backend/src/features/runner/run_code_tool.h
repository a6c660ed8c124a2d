#pragma once

#include "features/runner/code_runner.h"
#include "service/tool_box.h"

#include <memory>

namespace kavri::runner {

// The built-in "Run code" tool: the model's code goes through the same
// sandbox and limits as a code run the person starts.
class RunCodeTool : public service::ToolProvider {
public:
  explicit RunCodeTool(std::shared_ptr<CodeRunner> code_runner);

  std::vector<service::ToolSpecification> available_tools(bool start_servers,
                                                          std::vector<std::string>& problems) override;
  bool provides(std::string_view server_id) const override;
  service::ToolCallOutcome call(
      const service::ToolSpecification& tool, const nlohmann::json& arguments, std::stop_token stop,
      const std::function<void(const service::ToolProgress&)>& on_progress) override;

private:
  std::shared_ptr<CodeRunner> m_code_runner;
};

inline constexpr const char* built_in_server_id = "built_in";
inline constexpr const char* built_in_server_name = "Kavri Vude";
inline constexpr const char* run_code_tool_name = "run_code";

} // namespace kavri::runner
