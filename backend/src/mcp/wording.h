#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// The client's messages, in one place so that every path that meets the same
// trouble says it the same way.
namespace kavri::mcp::wording {

inline constexpr const char* server_stopped = "The tool server stopped.";
inline constexpr const char* stopped_while_answering = "The tool server stopped while answering.";
inline constexpr const char* connection_closed = "The connection to the tool server was closed.";
inline constexpr const char* call_stopped = "The tool call was stopped.";
inline constexpr const char* not_initialized = "The tool server was not started properly (no initialize).";

// "30 s", "2 min", "1500 ms".
std::string duration(std::chrono::milliseconds duration);
// "512 bytes", "12 KB", "8 MiB" style sizes for people.
std::string size(std::uint64_t bytes);
// Exact binary sizes for limits: "8 MiB", "512 KiB".
std::string limit(std::uint64_t bytes);

std::string did_not_answer(std::chrono::milliseconds timeout);
std::string did_not_read(std::chrono::milliseconds timeout);
std::string answer_too_large(std::uint64_t limit_bytes);
std::string not_json_rpc(std::string_view what_came);
std::string server_error(std::string_view method, int code, std::string_view message);

} // namespace kavri::mcp::wording
