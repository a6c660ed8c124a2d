#include "config/launch_config.h"

#include <arpa/inet.h>

extern char** environ;

namespace kavri::config {

Environment read_process_environment() {
  Environment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    add_environment_entry(environment, *entry);
  }
  return environment;
}

bool is_loopback_address(const std::string& text) {
  in_addr ipv4{};
  if (inet_pton(AF_INET, text.c_str(), &ipv4) == 1) {
    return (ntohl(ipv4.s_addr) >> 24) == 127;
  }
  in6_addr ipv6{};
  if (inet_pton(AF_INET6, text.c_str(), &ipv6) == 1) {
    return IN6_IS_ADDR_LOOPBACK(&ipv6);
  }
  return false;
}

} // namespace kavri::config
