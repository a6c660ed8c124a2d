#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// JSON-RPC 2.0 as MCP uses it: building our messages and sorting the
// server's into requests, notifications and responses.
namespace kavri::mcp::json_rpc {

constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;

nlohmann::json request(std::int64_t id, std::string_view method, nlohmann::json params);
nlohmann::json notification(std::string_view method, nlohmann::json params);
nlohmann::json result_response(const nlohmann::json& id, nlohmann::json result);
nlohmann::json error_response(const nlohmann::json& id, int code, std::string_view message);

// One line of text: JSON never carries a raw newline outside strings, and
// text the server sent us that is not valid UTF-8 is replaced, not thrown on.
std::string serialise(const nlohmann::json& message);

enum class MessageKind { request, notification, response, error_response };

struct Message {
  MessageKind kind = MessageKind::notification;
  nlohmann::json id = nullptr; // requests and responses
  std::string method;          // requests and notifications
  nlohmann::json params = nlohmann::json::object();
  nlohmann::json result = nullptr; // response
  int error_code = 0;              // error_response
  std::string error_message;       // error_response
};

// Sorts one parsed value; nullopt when it is not a JSON-RPC 2.0 message.
std::optional<Message> classify(const nlohmann::json& value);

// Parses one message's text. Refuses (nullopt) text that is not JSON and
// JSON nested deeper than any real message, which would otherwise cost the
// parser and everything that walks the result a stack frame per level.
std::optional<nlohmann::json> parse(std::string_view text);

// The id of a message known only by its first and last bytes (one too big to
// keep), when it stands at either end as JSON-RPC writers put it.
std::optional<std::int64_t> find_integer_id(std::string_view head, std::string_view tail);

} // namespace kavri::mcp::json_rpc
