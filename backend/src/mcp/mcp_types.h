#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

namespace kavri::mcp {

// A tool as its server lists it.
struct ToolDefinition {
  std::string name;
  std::string title;
  std::string description;
  nlohmann::json input_schema = nlohmann::json::object();
};

struct ToolCallResult {
  nlohmann::json content = nlohmann::json::array(); // the server's content blocks, as sent
  // Text blocks joined with "\n"; other blocks stand as "[image, 12 KB]" and the like.
  std::string text;
  bool is_error = false;        // the server's isError: the tool ran and failed
  std::uint64_t size_bytes = 0; // bytes of the whole result message
};

using ProgressCallback =
    std::function<void(double progress, std::optional<double> total, const std::string& message)>;

struct ToolCallOptions {
  std::chrono::milliseconds timeout{120000};
  // Once stop is requested the call ends at once and the server is told
  // (notifications/cancelled).
  std::stop_token stop;
  // Runs on the connection's reader thread: keep it short and never call the
  // Client from it.
  ProgressCallback on_progress;
};

struct ClientOptions {
  std::string client_name = "Kavri Vude";
  std::string client_version;
  // For every request but tools/call, which takes its own.
  std::chrono::milliseconds request_timeout{30000};
  // A bigger message from the server fails the request it answers; it is
  // never held in memory whole.
  std::uint64_t max_message_bytes = 8 * 1024 * 1024;
};

} // namespace kavri::mcp
