#include "support/scoped_environment_variable.h"

#include <cstdlib>

namespace kavri::test_support {

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, std::optional<std::string> value)
    : m_name(std::move(name)) {
  if (const char* previous = std::getenv(m_name.c_str()))
    m_previous = previous;
  if (value)
    ::setenv(m_name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(m_name.c_str());
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  if (m_previous)
    ::setenv(m_name.c_str(), m_previous->c_str(), 1);
  else
    ::unsetenv(m_name.c_str());
}

} // namespace kavri::test_support
