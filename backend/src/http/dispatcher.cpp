#include "http/dispatcher.h"

#include "common/log.h"
#include "http/api_error.h"

#include <exception>

namespace kavri::http {

namespace {

bool is_preflight(const Request& request) {
  return request.method == "OPTIONS" && request.header("origin") &&
         request.header("access-control-request-method");
}

} // namespace

Response Dispatcher::dispatch(Request request) const {
  Response response = route(request);
  add_common_headers(request, response);
  return response;
}

void Dispatcher::add_common_headers(const Request& request, Response& response) const {
  for (auto& header : m_security.cors_headers(request.header("origin"))) {
    response.headers.push_back(std::move(header));
  }
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  if (!response.event_stream) {
    response.headers.emplace_back("Cache-Control", "no-store");
  }
}

const Router& Dispatcher::active_router() const {
  if (m_startup == nullptr || m_startup->is_ready()) {
    return m_router;
  }
  return *m_holding_router;
}

Response Dispatcher::route(Request& request) const {
  if (!m_security.host_allowed(request.header("host"))) {
    return error_response(403, "Host header is not allowed.");
  }
  if (is_preflight(request)) {
    const std::string origin = *request.header("origin");
    if (!m_security.origin_allowed(origin)) {
      return error_response(403, "Origin is not allowed.");
    }
    Response response;
    response.status = 204;
    response.content_type.clear();
    response.headers = m_security.preflight_headers();
    return response;
  }
  if (!m_security.token_matches(request.header("x-kavri-instance-token"))) {
    return error_response(401, "Missing or invalid instance token.");
  }

  const Router& router = active_router();
  Router::Match match = router.match(request.method, request.path);
  if (match.outcome != Router::MatchOutcome::matched && &router != &m_router) {
    Response response = error_response(503, m_startup->unavailable_detail());
    response.headers.emplace_back("Retry-After", "1");
    return response;
  }
  if (match.outcome == Router::MatchOutcome::path_not_found) {
    return error_response(404, "Not found: " + request.method + " " + request.path);
  }
  if (match.outcome == Router::MatchOutcome::method_not_allowed) {
    return error_response(405, "Method " + request.method + " is not allowed here.");
  }
  request.path_parameters = std::move(match.path_parameters);
  try {
    return (*match.handler)(request);
  } catch (const ApiError& error) {
    return error_response(error.status(), error.detail());
  } catch (const common::DomainError& error) {
    return error_response(status_for(error.kind()), error.detail());
  } catch (const std::exception& error) {
    // The message may quote stored text, so it goes to the caller, not the log.
    common::log_error("unhandled exception in " + request.method + " " + match.pattern);
    return error_response(500, std::string("Internal error: ") + error.what());
  } catch (...) {
    common::log_error("unhandled non-standard exception in " + request.method + " " + match.pattern);
    return error_response(500, "Internal error.");
  }
}

} // namespace kavri::http
