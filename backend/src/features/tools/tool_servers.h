#pragma once

#include "features/tools/tool_server_connection.h"
#include "service/sandboxed_programs.h"
#include "service/tool_box.h"
#include "store/database.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kavri::tools {

struct ToolServerOptions {
  std::string home_folder;
  // A server nobody called for this long is stopped; the next call starts it again.
  std::chrono::seconds idle_time{600};
  std::chrono::milliseconds call_timeout{120000};
};

struct ToolServerState {
  std::string state = "stopped"; // "stopped", "starting", "running" or "failed"
  std::string detail;
};

// The person's tool servers while the backend runs: started when first
// needed (a run that offers their tools, or the person's Start), stopped
// when idle, removed or changed, and all stopped with the backend. Offers
// their tools to the run engine as one tool provider.
class ToolServers : public service::ToolProvider {
public:
  ToolServers(store::Database& database, const service::SandboxedPrograms& sandbox,
              ToolServerOptions options);
  ~ToolServers() override;
  ToolServers(const ToolServers&) = delete;
  ToolServers& operator=(const ToolServers&) = delete;

  ToolServerState state_of(const std::string& server_id);
  // Starts the server unless it runs; its tools are then stored with it.
  ToolServerState start(const std::string& server_id);
  void stop(const std::string& server_id);
  void stop_all();

  std::vector<service::ToolSpecification> available_tools(bool start_servers,
                                                          std::vector<std::string>& problems) override;
  bool provides(std::string_view server_id) const override;
  service::ToolCallOutcome call(
      const service::ToolSpecification& tool, const nlohmann::json& arguments, std::stop_token stop,
      const std::function<void(const service::ToolProgress&)>& on_progress) override;

private:
  struct Server {
    std::mutex starting; // one start at a time per server
    std::shared_ptr<ToolServerConnection> connection;
    ToolServerState state;
    std::chrono::steady_clock::time_point last_used;
  };

  std::shared_ptr<Server> server(const std::string& server_id);
  std::shared_ptr<ToolServerConnection> running_connection(const std::string& server_id,
                                                           std::string& problem);
  void stop_idle_servers();

  store::Database& m_database;
  const service::SandboxedPrograms& m_sandbox;
  ToolServerOptions m_options;
  std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<Server>> m_servers;
  std::condition_variable m_idle_check;
  bool m_stopping = false;
  std::thread m_idle_thread;
};

} // namespace kavri::tools
