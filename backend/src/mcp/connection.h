#pragma once

#include "mcp/mcp_result.h"
#include "mcp/mcp_types.h"
#include "mcp/transport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace kavri::mcp {

struct RequestSettings {
  std::chrono::milliseconds timeout{30000};
  std::stop_token stop;
  ProgressCallback on_progress; // given, the request carries a progress token
  bool cancellable = true;      // initialize must never be cancelled
};

struct Answer {
  nlohmann::json result;
  std::uint64_t size_bytes = 0;
};

// Requests and their answers over one transport: ids, waiting with a
// time-out or a stop, progress, and the server's own requests and
// notifications, taken by one reader thread.
class Connection {
public:
  Connection(std::unique_ptr<Transport> transport, ClientOptions options);
  ~Connection();

  McpResult<Answer> request(const std::string& method, nlohmann::json params,
                            const RequestSettings& settings);
  McpResult<bool> notify(const std::string& method, nlohmann::json params);
  void on_tools_changed(std::function<void()> callback);
  bool is_connected() const;
  Transport& transport() { return *m_transport; }
  const ClientOptions& options() const { return m_options; }

private:
  struct Pending;

  void read_messages();
  void take_message(const Incoming& incoming);
  void take_request(const nlohmann::json& id, const std::string& method);
  void take_progress(const nlohmann::json& params);
  void finish(std::int64_t id, McpResult<Answer> outcome);
  void break_off(const std::string& reason_for_pending, const std::string& reason_for_later);
  void give_up(std::int64_t id, const std::string& reason);

  std::unique_ptr<Transport> m_transport;
  ClientOptions m_options;

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<std::int64_t, std::shared_ptr<Pending>> m_pending;
  std::int64_t m_next_id = 1;
  bool m_connected = true;
  std::string m_broken_reason;
  std::function<void()> m_on_tools_changed;

  std::thread m_reader;
};

} // namespace kavri::mcp
