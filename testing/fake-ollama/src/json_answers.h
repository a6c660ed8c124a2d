#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

namespace fake_ollama {

inline void answer_json(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json; charset=utf-8");
}

// Ollama reports every failure as {"error": "..."}.
inline void answer_error(httplib::Response& response, int status, const std::string& message) {
  answer_json(response, status, {{"error", message}});
}

// Ollama streams its answer unless the request says "stream": false.
inline bool wants_stream(const nlohmann::json& body) {
  const auto stream = body.find("stream");
  return stream == body.end() || !stream->is_boolean() || stream->get<bool>();
}

} // namespace fake_ollama
