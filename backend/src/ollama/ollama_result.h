#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kavri::ollama {

// Why a call to Ollama did not succeed. `status` is Ollama's HTTP status, or 0
// when Ollama could not be reached or broke off; `message` is Ollama's own
// text where it gave one.
struct OllamaError {
  int status = 0;
  std::string message;
};

template <typename Value>
class OllamaResult {
public:
  OllamaResult(Value value) : m_state(std::move(value)) {}
  OllamaResult(OllamaError error) : m_state(std::move(error)) {}

  bool ok() const { return std::holds_alternative<Value>(m_state); }
  const Value& value() const { return std::get<Value>(m_state); }
  Value& value() { return std::get<Value>(m_state); }
  const OllamaError& error() const { return std::get<OllamaError>(m_state); }

private:
  std::variant<Value, OllamaError> m_state;
};

} // namespace kavri::ollama
