#include "mcp/loopback_url.h"

#include <cctype>

namespace kavri::mcp {
namespace {

McpError refused(const std::string& url) {
  return McpError{
      "Only http:// addresses on this computer (127.0.0.1, ::1 or localhost) can be used for "
      "tool servers, not \"" +
      url.substr(0, 200) + "\"."};
}

} // namespace

McpResult<LoopbackUrl> parse_loopback_url(const std::string& url) {
  const std::string scheme = "http://";
  if (url.size() <= scheme.size() || url.compare(0, scheme.size(), scheme) != 0)
    return refused(url);
  std::string rest = url.substr(scheme.size());
  std::size_t path_start = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, path_start);
  LoopbackUrl parsed;
  parsed.path = path_start == std::string::npos ? "/" : rest.substr(path_start);
  if (!parsed.path.empty() && parsed.path.front() != '/')
    parsed.path = "/" + parsed.path;
  std::size_t fragment = parsed.path.find('#');
  if (fragment != std::string::npos)
    parsed.path.erase(fragment);
  // User names and passwords ("user@host") are a way to hide the real host.
  if (authority.find('@') != std::string::npos)
    return refused(url);
  std::string host;
  std::string port;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string::npos)
      return refused(url);
    host = authority.substr(1, close - 1);
    std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':')
        return refused(url);
      port = after.substr(1);
    }
  } else {
    std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos)
      port = authority.substr(colon + 1);
  }
  for (char& character : host)
    character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  if (host != "127.0.0.1" && host != "::1" && host != "localhost")
    return refused(url);
  parsed.host = host;
  if (!port.empty()) {
    if (port.size() > 5)
      return refused(url);
    for (char character : port) {
      if (!std::isdigit(static_cast<unsigned char>(character)))
        return refused(url);
    }
    parsed.port = std::stoi(port);
    if (parsed.port < 1 || parsed.port > 65535)
      return refused(url);
  }
  return parsed;
}

} // namespace kavri::mcp
