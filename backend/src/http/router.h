#pragma once

#include "http/request.h"
#include "http/response.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavri::http {

using Handler = std::function<Response(const Request&)>;

// Routes like "/threads/{thread_id}/history". A parameter matches one whole
// path segment (percent-decoded, so an encoded "/" stays inside it). When
// several routes match, literal segments win over parameters from the left.
class Router {
public:
  void add(const std::string& method, const std::string& pattern, Handler handler);
  void get(const std::string& pattern, Handler handler) { add("GET", pattern, std::move(handler)); }
  void post(const std::string& pattern, Handler handler) { add("POST", pattern, std::move(handler)); }
  void patch(const std::string& pattern, Handler handler) { add("PATCH", pattern, std::move(handler)); }
  void put(const std::string& pattern, Handler handler) { add("PUT", pattern, std::move(handler)); }
  void remove(const std::string& pattern, Handler handler) { add("DELETE", pattern, std::move(handler)); }

  // A route that takes larger bodies than the server's limit (an imported
  // file); call after adding the route.
  void set_body_limit(const std::string& method, const std::string& pattern, std::size_t limit_bytes);
  // The body limit of the route a request would reach, when it has its own.
  std::optional<std::size_t> body_limit_for(const std::string& method, const std::string& raw_path) const;
  // A route whose body is written to a file as it arrives and handed over in
  // Request::body_file instead of Request::body, so a large body (an
  // imported file) never has to fit in memory; call after adding the route.
  void set_body_in_file(const std::string& method, const std::string& pattern);
  bool body_in_file_for(const std::string& method, const std::string& raw_path) const;

  enum class MatchOutcome { matched, path_not_found, method_not_allowed };
  struct Match {
    MatchOutcome outcome = MatchOutcome::path_not_found;
    const Handler* handler = nullptr;
    std::map<std::string, std::string> path_parameters;
    std::string pattern;
    std::optional<std::size_t> body_limit_bytes;
    bool body_in_file = false;
  };

  // raw_path is the path as sent, still percent-encoded.
  Match match(const std::string& method, const std::string& raw_path) const;

  std::vector<std::string> methods_for(const std::string& raw_path) const;

private:
  struct Segment {
    std::string text;
    bool is_parameter = false;
  };
  struct Route {
    std::string method;
    std::string pattern;
    std::vector<Segment> segments;
    Handler handler;
    std::optional<std::size_t> body_limit_bytes;
    bool body_in_file = false;
  };

  Route& find_route(const std::string& method, const std::string& pattern, const char* purpose);

  static std::vector<Segment> parse_pattern(const std::string& pattern);

  std::vector<Route> m_routes;
};

// Splits a raw path into percent-decoded segments; nullopt when a segment
// holds a malformed escape.
std::optional<std::vector<std::string>> split_path(const std::string& raw_path);
std::optional<std::string> percent_decode(std::string_view text);

} // namespace kavri::http
