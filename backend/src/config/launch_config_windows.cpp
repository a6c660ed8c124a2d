#include "config/launch_config.h"

#include "common/wide_text.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cwchar>

namespace kavri::config {

// The wide block, not the narrow one the C runtime keeps: that one is in the
// ANSI code page, which cannot spell every name and value.
Environment read_process_environment() {
  Environment environment;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) {
    return environment;
  }
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    // Entries such as "=C:=C:\\folder" keep the current folder of each drive.
    if (*entry != L'=') {
      add_environment_entry(environment, common::utf8_from_wide(entry));
    }
  }
  ::FreeEnvironmentStringsW(block);
  return environment;
}

bool is_loopback_address(const std::string& text) {
  in_addr ipv4{};
  if (::inet_pton(AF_INET, text.c_str(), &ipv4) == 1) {
    return (ntohl(ipv4.s_addr) >> 24) == 127;
  }
  in6_addr ipv6{};
  if (::inet_pton(AF_INET6, text.c_str(), &ipv6) == 1) {
    return IN6_IS_ADDR_LOOPBACK(&ipv6);
  }
  return false;
}

} // namespace kavri::config
