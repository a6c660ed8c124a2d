#include "http/response.h"

#include "common/json_text.h"

namespace kavri::http {

Response json_response(const nlohmann::json& value, int status) {
  Response response;
  response.status = status;
  response.body = common::dump_json(value);
  return response;
}

Response error_response(int status, const std::string& detail) {
  return json_response(nlohmann::json{{"detail", detail}}, status);
}

Response event_stream_response(std::function<void(EventStreamWriter&)> produce) {
  Response response;
  response.content_type = "text/event-stream";
  response.headers = {{"Cache-Control", "no-cache"}, {"X-Accel-Buffering", "no"}};
  response.event_stream = std::move(produce);
  return response;
}

Response streamed_response(std::string content_type,
                           std::function<void(const Response::WriteBytes&)> produce) {
  Response response;
  response.content_type = std::move(content_type);
  response.headers = {{"X-Accel-Buffering", "no"}};
  response.streamed_body = std::move(produce);
  return response;
}

} // namespace kavri::http
