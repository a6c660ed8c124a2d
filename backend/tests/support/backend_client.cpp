#include "support/backend_client.h"

#include "common/text.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace kavri::test_support {

namespace {

constexpr auto read_timeout = std::chrono::seconds(60);
// A backend under Wine takes many seconds to read a body of tens of
// megabytes, longer than the client library's own five-second default.
constexpr auto write_timeout = std::chrono::seconds(60);

HttpAnswer convert(const httplib::Result& result) {
  HttpAnswer answer;
  if (!result) {
    answer.status = 0;
    answer.body = "transport error: " + httplib::to_string(result.error());
    return answer;
  }
  answer.status = result->status;
  answer.body = result->body;
  for (const auto& [name, value] : result->headers) {
    answer.headers.emplace(common::to_lower_ascii(name), value);
  }
  return answer;
}

httplib::Headers make_headers(const HeaderMap& extra, const std::string& token, SendToken send_token) {
  httplib::Headers headers;
  if (send_token == SendToken::yes) {
    headers.emplace("X-Kavri-Instance-Token", token);
  }
  for (const auto& [name, value] : extra) {
    headers.emplace(name, value);
  }
  return headers;
}

// Feeds complete "data:" blocks of an event stream to the result.
class EventBlockParser {
public:
  explicit EventBlockParser(EventStreamResult& result) : m_result(result) {}

  void feed(const char* data, std::size_t size) {
    m_result.raw_text.append(data, size);
    m_buffer.append(data, size);
    std::size_t separator = 0;
    while ((separator = m_buffer.find("\n\n")) != std::string::npos) {
      process(m_buffer.substr(0, separator));
      m_buffer.erase(0, separator + 2);
    }
  }

private:
  void process(const std::string& block) {
    std::string data;
    std::size_t start = 0;
    while (start < block.size()) {
      auto end = block.find('\n', start);
      if (end == std::string::npos)
        end = block.size();
      const std::string line = block.substr(start, end - start);
      if (line.rfind("data:", 0) == 0) {
        if (!data.empty())
          data += "\n";
        data += common::trim(line.substr(5));
      } else if (line.rfind(":", 0) == 0) {
        m_result.comments.push_back(common::trim(line.substr(1)));
      }
      start = end + 1;
    }
    if (!data.empty()) {
      m_result.events.push_back(nlohmann::json::parse(data));
    }
  }

  EventStreamResult& m_result;
  std::string m_buffer;
};

} // namespace

nlohmann::json HttpAnswer::json() const {
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << "answer body is not JSON (status " << status << "): " << body;
  return parsed;
}

std::string HttpAnswer::header(const std::string& lower_case_name) const {
  const auto found = headers.find(lower_case_name);
  return found == headers.end() ? std::string{} : found->second;
}

bool HttpAnswer::has_header(const std::string& lower_case_name) const {
  return headers.find(lower_case_name) != headers.end();
}

std::string HttpAnswer::detail() const {
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_object() && parsed.contains("detail") && parsed["detail"].is_string()) {
    return parsed["detail"].get<std::string>();
  }
  return {};
}

BackendClient::BackendClient(std::string host, std::uint16_t port, std::string token)
    : m_host(std::move(host)), m_port(port), m_token(std::move(token)) {}

HttpAnswer BackendClient::get(const std::string& path, SendToken send_token) const {
  return send("GET", path, "", {}, send_token);
}

HttpAnswer BackendClient::post(const std::string& path, const nlohmann::json& body) const {
  return send("POST", path, body.dump(), {{"Content-Type", "application/json"}});
}

HttpAnswer BackendClient::patch(const std::string& path, const nlohmann::json& body) const {
  return send("PATCH", path, body.dump(), {{"Content-Type", "application/json"}});
}

HttpAnswer BackendClient::remove(const std::string& path) const { return send("DELETE", path, "", {}); }

HttpAnswer BackendClient::send(const std::string& method, const std::string& path, const std::string& body,
                               const HeaderMap& headers, SendToken send_token) const {
  httplib::Client client(m_host, m_port);
  client.set_read_timeout(read_timeout);
  client.set_write_timeout(write_timeout);
  client.set_keep_alive(false);
  client.set_tcp_nodelay(true);
  httplib::Request request;
  request.method = method;
  request.path = path;
  request.headers = make_headers(headers, m_token, send_token);
  request.body = body;
  if (!body.empty() && !request.has_header("Content-Type")) {
    request.set_header("Content-Type", "application/json");
  }
  return convert(client.send(request));
}

EventStreamResult BackendClient::read_events(
    const std::string& path, const std::function<bool(const std::vector<nlohmann::json>&)>& stop_when,
    std::chrono::milliseconds deadline) const {
  EventStreamResult result;
  EventBlockParser parser(result);
  httplib::Client client(m_host, m_port);
  client.set_read_timeout(deadline);
  client.set_tcp_nodelay(true);
  const auto give_up_at = std::chrono::steady_clock::now() + deadline;
  bool stopped_by_reader = false;
  auto answer = client.Get(
      path, make_headers({{"Accept", "text/event-stream"}}, m_token, SendToken::yes),
      [&](const httplib::Response& response) {
        result.status = response.status;
        return true;
      },
      [&](const char* data, std::size_t size) {
        parser.feed(data, size);
        if ((stop_when && stop_when(result.events)) || std::chrono::steady_clock::now() >= give_up_at) {
          stopped_by_reader = true;
          return false;
        }
        return true;
      });
  if (answer) {
    result.status = answer->status;
    result.ended_by_server = !stopped_by_reader;
  }
  return result;
}

std::string encode_path_segment(const std::string& text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const unsigned char character : text) {
    const bool unreserved = (character >= 'A' && character <= 'Z') ||
                            (character >= 'a' && character <= 'z') ||
                            (character >= '0' && character <= '9') || character == '-' || character == '_' ||
                            character == '.' || character == '~';
    if (unreserved) {
      encoded.push_back(static_cast<char>(character));
      continue;
    }
    encoded.push_back('%');
    encoded.push_back(hex[character >> 4]);
    encoded.push_back(hex[character & 0x0F]);
  }
  return encoded;
}

} // namespace kavri::test_support
