#include "support/scoped_environment_variable.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>

namespace kavri::test_support {

namespace {

// Names and values are UTF-8; the narrow C runtime calls would read them in
// the ANSI code page.
std::wstring wide(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring converted(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(), length);
  return converted;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) {
    return {};
  }
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
  std::string converted(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(), length,
                        nullptr, nullptr);
  return converted;
}

// Sets the variable both in the system's block (which child processes and
// GetEnvironmentVariableW see) and in the C runtime's copies (which getenv
// reads). An empty value removes it, as Windows keeps no empty variables.
void set_variable(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_name = wide(name);
  const std::wstring wide_value = value ? wide(*value) : std::wstring();
  if (::_wputenv_s(wide_name.c_str(), wide_value.c_str()) != 0 ||
      !::SetEnvironmentVariableW(wide_name.c_str(),
                                 value && !value->empty() ? wide_value.c_str() : nullptr)) {
    throw std::runtime_error("cannot set the environment variable " + name);
  }
}

} // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, std::optional<std::string> value)
    : m_name(std::move(name)) {
  if (const wchar_t* previous = ::_wgetenv(wide(m_name).c_str()))
    m_previous = narrow(previous);
  set_variable(m_name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  try {
    set_variable(m_name, m_previous);
  } catch (const std::runtime_error&) {
    // A destructor cannot report it; the next test starts from what is left.
  }
}

} // namespace kavri::test_support
