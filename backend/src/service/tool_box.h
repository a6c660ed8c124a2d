#pragma once

#include "store/database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kavri::service {

// A tool as the model is offered it.
struct ToolSpecification {
  std::string server_id;   // "built_in" for our own tools, else the server's id
  std::string server_name; // shown in the timeline: "Kavri Vude", or the person's name for the server
  std::string name;        // the tool's name as its server knows it
  std::string title;       // display title ("Run code"); may be empty
  std::string description;
  nlohmann::json input_schema = nlohmann::json::object(); // JSON Schema
};

struct ToolCallOutcome {
  std::string text;             // what the model reads: text content joined; cut to 64 KiB with a note
  bool is_error = false;        // the tool's error result, or a failed call (time-out, crash, bad answer)
  std::uint64_t size_bytes = 0; // size of the whole result before any cut
};

struct ToolProgress {
  double progress = 0;
  std::optional<double> total;
  std::string message;
};

class ToolProvider {
public:
  virtual ~ToolProvider() = default;
  // Every tool of every server this provider covers, enabled or not.
  // start_servers: may start servers to learn their tools (a run needs them);
  // false answers from what is known without starting anything.
  // A server that fails is left out and its message added to `problems`.
  virtual std::vector<ToolSpecification> available_tools(bool start_servers,
                                                         std::vector<std::string>& problems) = 0;
  virtual bool provides(std::string_view server_id) const = 0;
  // Must return soon after `stop` is requested (the person pressed Stop).
  virtual ToolCallOutcome call(const ToolSpecification& tool, const nlohmann::json& arguments,
                               std::stop_token stop,
                               const std::function<void(const ToolProgress&)>& on_progress) = 0;
};

// The most of a result the model reads; the rest is replaced by a note.
inline constexpr std::size_t tool_result_limit_bytes = 64 * 1024;

// Owned by the Application, in Services as `tools`. Joins the providers and
// the person's per-tool switches (store/tool_switch_repository).
class ToolBox {
public:
  explicit ToolBox(store::Database& database);
  void add_provider(std::shared_ptr<ToolProvider> provider);
  std::vector<ToolSpecification> enabled_tools(std::vector<std::string>& problems); // starts servers
  std::vector<ToolSpecification> known_tools(std::string_view server_id);           // never starts
  bool is_enabled(std::string_view server_id, std::string_view tool_name);
  ToolCallOutcome call(const ToolSpecification& tool, const nlohmann::json& arguments, std::stop_token stop,
                       const std::function<void(const ToolProgress&)>& on_progress);

private:
  std::vector<std::shared_ptr<ToolProvider>> providers() const;
  std::shared_ptr<ToolProvider> provider_of(std::string_view server_id) const;

  store::Database& m_database;
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<ToolProvider>> m_providers;
};

// Cuts a result the model would read to tool_result_limit_bytes, at a
// character boundary, with a note saying how much was left out.
std::string cut_tool_result(const std::string& text);

} // namespace kavri::service
