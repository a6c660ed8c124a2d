#include "mcp/json_rpc.h"

#include <cctype>
#include <regex>

namespace kavri::mcp::json_rpc {
namespace {

constexpr int deepest_nesting = 256;

bool nested_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char character : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (character == '\\')
        escaped = true;
      else if (character == '"')
        in_string = false;
      continue;
    }
    if (character == '"') {
      in_string = true;
    } else if (character == '[' || character == '{') {
      if (++depth > deepest_nesting)
        return true;
    } else if (character == ']' || character == '}') {
      --depth;
    }
  }
  return false;
}

bool is_valid_id(const nlohmann::json& id) { return id.is_number_integer() || id.is_string(); }

} // namespace

nlohmann::json request(std::int64_t id, std::string_view method, nlohmann::json params) {
  nlohmann::json message = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  if (!params.is_null())
    message["params"] = std::move(params);
  return message;
}

nlohmann::json notification(std::string_view method, nlohmann::json params) {
  nlohmann::json message = {{"jsonrpc", "2.0"}, {"method", method}};
  if (!params.is_null())
    message["params"] = std::move(params);
  return message;
}

nlohmann::json result_response(const nlohmann::json& id, nlohmann::json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

nlohmann::json error_response(const nlohmann::json& id, int code, std::string_view message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

std::string serialise(const nlohmann::json& message) {
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Message> classify(const nlohmann::json& value) {
  if (!value.is_object())
    return std::nullopt;
  auto version = value.find("jsonrpc");
  if (version == value.end() || *version != "2.0")
    return std::nullopt;
  Message message;
  auto method = value.find("method");
  auto id = value.find("id");
  if (method != value.end()) {
    if (!method->is_string())
      return std::nullopt;
    message.method = method->get<std::string>();
    auto params = value.find("params");
    if (params != value.end()) {
      if (!params->is_object() && !params->is_array())
        return std::nullopt;
      message.params = *params;
    }
    if (id == value.end()) {
      message.kind = MessageKind::notification;
      return message;
    }
    if (!is_valid_id(*id))
      return std::nullopt;
    message.kind = MessageKind::request;
    message.id = *id;
    return message;
  }
  if (id == value.end())
    return std::nullopt;
  message.id = *id;
  auto result = value.find("result");
  auto error = value.find("error");
  if (result != value.end() && error == value.end()) {
    if (!is_valid_id(*id))
      return std::nullopt;
    message.kind = MessageKind::response;
    message.result = *result;
    return message;
  }
  if (error != value.end() && result == value.end() && error->is_object()) {
    auto code = error->find("code");
    auto text = error->find("message");
    if (code == error->end() || !code->is_number_integer())
      return std::nullopt;
    message.kind = MessageKind::error_response;
    message.error_code = code->get<int>();
    message.error_message = text != error->end() && text->is_string() ? text->get<std::string>() : "";
    return message;
  }
  return std::nullopt;
}

std::optional<nlohmann::json> parse(std::string_view text) {
  if (nested_too_deep(text))
    return std::nullopt;
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded())
    return std::nullopt;
  return value;
}

std::optional<std::int64_t> find_integer_id(std::string_view head, std::string_view tail) {
  // Anchored at the message's ends, so an "id" inside the result's content is
  // never taken for the message's own.
  static const std::regex at_end(R"re("id"\s*:\s*(-?[0-9]{1,18})\s*\}\s*$)re");
  static const std::regex at_start(
      R"re(^\s*\{\s*(?:"jsonrpc"\s*:\s*"2\.0"\s*,\s*)?"id"\s*:\s*(-?[0-9]{1,18})\s*,)re");
  std::match_results<std::string_view::const_iterator> match;
  if (std::regex_search(tail.begin(), tail.end(), match, at_end))
    return std::stoll(match[1].str());
  if (std::regex_search(head.begin(), head.end(), match, at_start))
    return std::stoll(match[1].str());
  return std::nullopt;
}

} // namespace kavri::mcp::json_rpc
