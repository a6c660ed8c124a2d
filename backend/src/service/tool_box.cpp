#include "service/tool_box.h"

#include "common/text.h"
#include "store/tool_switch_repository.h"

#include <algorithm>

namespace kavri::service {

ToolBox::ToolBox(store::Database& database) : m_database(database) {}

void ToolBox::add_provider(std::shared_ptr<ToolProvider> provider) {
  std::lock_guard lock(m_mutex);
  m_providers.push_back(std::move(provider));
}

std::vector<std::shared_ptr<ToolProvider>> ToolBox::providers() const {
  std::lock_guard lock(m_mutex);
  return m_providers;
}

std::shared_ptr<ToolProvider> ToolBox::provider_of(std::string_view server_id) const {
  for (const auto& provider : providers()) {
    if (provider->provides(server_id)) {
      return provider;
    }
  }
  return nullptr;
}

std::vector<ToolSpecification> ToolBox::enabled_tools(std::vector<std::string>& problems) {
  std::vector<ToolSpecification> tools;
  // Providers may start servers here, which takes time: no lock is held.
  for (const auto& provider : providers()) {
    for (auto& tool : provider->available_tools(true, problems)) {
      tools.push_back(std::move(tool));
    }
  }
  m_database.read([&](store::Connection& connection) {
    std::erase_if(tools, [&](const ToolSpecification& tool) {
      return !store::is_tool_enabled(connection, tool.server_id, tool.name);
    });
  });
  return tools;
}

std::vector<ToolSpecification> ToolBox::known_tools(std::string_view server_id) {
  const auto provider = provider_of(server_id);
  if (!provider) {
    return {};
  }
  std::vector<std::string> problems;
  auto tools = provider->available_tools(false, problems);
  std::erase_if(tools, [&](const ToolSpecification& tool) { return tool.server_id != server_id; });
  return tools;
}

bool ToolBox::is_enabled(std::string_view server_id, std::string_view tool_name) {
  return m_database.read([&](store::Connection& connection) {
    return store::is_tool_enabled(connection, server_id, tool_name);
  });
}

ToolCallOutcome ToolBox::call(const ToolSpecification& tool, const nlohmann::json& arguments,
                              std::stop_token stop,
                              const std::function<void(const ToolProgress&)>& on_progress) {
  const auto provider = provider_of(tool.server_id);
  if (!provider) {
    const std::string message = "The tool server \"" + tool.server_name + "\" is no longer configured.";
    return {message, true, message.size()};
  }
  if (!is_enabled(tool.server_id, tool.name)) {
    const std::string message = "The tool \"" + tool.name + "\" is turned off.";
    return {message, true, message.size()};
  }
  ToolCallOutcome outcome;
  try {
    outcome = provider->call(tool, arguments, std::move(stop), on_progress);
  } catch (const std::exception& error) {
    // A provider's fault ends this call, not the run.
    const std::string message = std::string("The tool call failed: ") + error.what();
    return {message, true, message.size()};
  }
  outcome.size_bytes = std::max<std::uint64_t>(outcome.size_bytes, outcome.text.size());
  outcome.text = cut_tool_result(outcome.text);
  return outcome;
}

std::string cut_tool_result(const std::string& text) {
  if (text.size() <= tool_result_limit_bytes) {
    return text;
  }
  const std::size_t cut = common::character_boundary_at_or_before(text, tool_result_limit_bytes);
  return text.substr(0, cut) + "\n[result cut: " + std::to_string(text.size() - cut) +
         " more bytes left out]";
}

} // namespace kavri::service
