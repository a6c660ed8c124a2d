#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavri::http {

class EventStreamWriter;

struct Response {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Set for event streams: runs on the server thread that owns the connection
  // and may block until the stream ends; the body above is then unused.
  std::function<void(EventStreamWriter&)> event_stream;
  // Set for large answers written as they are produced (chunked): the
  // producer hands bytes to `write`, which answers false once the reader is
  // gone. A producer that throws cuts the answer short, so the reader sees an
  // unfinished body rather than a complete wrong one. The body above is then
  // unused.
  using WriteBytes = std::function<bool(std::string_view bytes)>;
  std::function<void(const WriteBytes& write)> streamed_body;
};

Response json_response(const nlohmann::json& value, int status = 200);
// The one error body of the backend: {"detail": "<human message>"}.
Response error_response(int status, const std::string& detail);
Response event_stream_response(std::function<void(EventStreamWriter&)> produce);
Response streamed_response(std::string content_type,
                           std::function<void(const Response::WriteBytes&)> produce);

} // namespace kavri::http
