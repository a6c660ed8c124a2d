#include "http/request.h"

#include "http/api_error.h"

namespace kavri::http {

std::optional<std::string> Request::header(const std::string& lower_case_name) const {
  const auto found = headers.find(lower_case_name);
  if (found == headers.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::optional<std::string> Request::query_value(const std::string& name) const {
  const auto found = query.find(name);
  if (found == query.end()) {
    return std::nullopt;
  }
  return found->second;
}

const std::string& Request::path_parameter(const std::string& name) const {
  const auto found = path_parameters.find(name);
  if (found == path_parameters.end()) {
    throw std::logic_error("Route has no path parameter named " + name);
  }
  return found->second;
}

nlohmann::json Request::json_object_body() const {
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
    return nlohmann::json::object();
  }
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) {
    throw bad_request("Request body is not valid JSON.");
  }
  if (!parsed.is_object()) {
    throw unprocessable("Request body must be a JSON object.");
  }
  return parsed;
}

} // namespace kavri::http
