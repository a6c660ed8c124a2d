#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavri::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The checks every request passes before routing: the instance token, the
// Host header (against DNS rebinding) and the CORS origin allow-list.
class RequestSecurity {
public:
  RequestSecurity(std::string instance_token, std::string bound_host, std::uint16_t port,
                  std::vector<std::string> allowed_origins);

  // Constant time in the token's content; the comparison runs on digests so
  // that not even the length leaks through timing.
  bool token_matches(const std::optional<std::string>& presented) const;
  bool host_allowed(const std::optional<std::string>& host_header) const;
  bool origin_allowed(const std::string& origin) const;

  // Headers for an ordinary answer: the CORS grant when the origin is allowed.
  HeaderList cors_headers(const std::optional<std::string>& origin) const;
  // Headers for a preflight answer of an allowed origin.
  HeaderList preflight_headers() const;

  static constexpr const char* token_header = "X-Kavri-Instance-Token";

private:
  std::string m_instance_token;
  std::vector<std::string> m_allowed_hosts;
  std::vector<std::string> m_allowed_origins;
};

} // namespace kavri::http
