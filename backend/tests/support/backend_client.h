#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavri::test_support {

struct HttpAnswer {
  int status = 0;
  std::string body;
  // Lower-case names.
  std::multimap<std::string, std::string> headers;

  // The body parsed as JSON; a parse failure fails the calling test.
  nlohmann::json json() const;
  std::string header(const std::string& lower_case_name) const;
  bool has_header(const std::string& lower_case_name) const;
  // The "detail" text of an error body, or "" when there is none.
  std::string detail() const;
};

struct EventStreamResult {
  int status = 0;
  std::vector<nlohmann::json> events;
  // Comment lines seen (keep-alives), without the leading ':'.
  std::vector<std::string> comments;
  std::string raw_text;
  // True when the server ended the stream (as opposed to the reader stopping).
  bool ended_by_server = false;
};

enum class SendToken { yes, no };

using HeaderMap = std::map<std::string, std::string>;

// An HTTP client for the backend under test, sending the instance token
// unless told not to. Paths are sent as given: encode segments with
// encode_path_segment().
class BackendClient {
public:
  BackendClient(std::string host, std::uint16_t port, std::string token);

  HttpAnswer get(const std::string& path, SendToken send_token = SendToken::yes) const;
  HttpAnswer post(const std::string& path, const nlohmann::json& body = nlohmann::json::object()) const;
  HttpAnswer patch(const std::string& path, const nlohmann::json& body) const;
  HttpAnswer remove(const std::string& path) const;

  // Full control: any method, raw body, extra headers (a "Host" entry replaces the default).
  HttpAnswer send(const std::string& method, const std::string& path, const std::string& body,
                  const HeaderMap& headers, SendToken send_token = SendToken::yes) const;

  // Reads server-sent events until stop_when(events so far) is true, the
  // server ends the stream, or the deadline passes.
  EventStreamResult read_events(
      const std::string& path,
      const std::function<bool(const std::vector<nlohmann::json>&)>& stop_when = nullptr,
      std::chrono::milliseconds deadline = std::chrono::seconds(30)) const;

  const std::string& token() const { return m_token; }
  std::uint16_t port() const { return m_port; }

private:
  std::string m_host;
  std::uint16_t m_port = 0;
  std::string m_token;
};

// Percent-encodes everything but unreserved characters, as the interface does.
std::string encode_path_segment(const std::string& text);

} // namespace kavri::test_support
