#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kavri::http {

// A request as route handlers see it; the HTTP library stays behind the server.
struct Request {
  std::string method;
  std::string path;
  // Lower-case header names.
  std::map<std::string, std::string> headers;
  std::multimap<std::string, std::string> query;
  std::map<std::string, std::string> path_parameters;
  std::string body;
  // The body, read from its start, for a route that takes it in a file
  // (Router::set_body_in_file); null for others and for a request without one.
  std::shared_ptr<std::FILE> body_file;

  std::optional<std::string> header(const std::string& lower_case_name) const;
  std::optional<std::string> query_value(const std::string& name) const;
  // The named path parameter, already percent-decoded.
  const std::string& path_parameter(const std::string& name) const;

  // The body parsed as a JSON object: 400 when it is not JSON, 422 when it is
  // not an object. An empty body counts as an empty object.
  nlohmann::json json_object_body() const;
};

} // namespace kavri::http
