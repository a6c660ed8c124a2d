#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kavri::mcp {

// Why talking to a tool server did not succeed, in words ready for the
// timeline ("The tool server stopped while answering.").
struct McpError {
  std::string message;
};

template <typename Value>
class McpResult {
public:
  McpResult(Value value) : m_state(std::move(value)) {}
  McpResult(McpError error) : m_state(std::move(error)) {}

  bool ok() const { return std::holds_alternative<Value>(m_state); }
  const Value& value() const { return std::get<Value>(m_state); }
  Value& value() { return std::get<Value>(m_state); }
  const McpError& error() const { return std::get<McpError>(m_state); }

private:
  std::variant<Value, McpError> m_state;
};

} // namespace kavri::mcp
