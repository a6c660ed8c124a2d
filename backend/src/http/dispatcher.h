#pragma once

#include "http/request.h"
#include "http/request_security.h"
#include "http/response.h"
#include "http/router.h"

#include "common/startup_progress.h"

namespace kavri::http {

// Everything between the socket and a route handler, free of the HTTP
// library: Host check (403), CORS preflight, token check (401), routing
// (404/405), and turning any exception into a JSON answer. Every answer leaves
// with the CORS grant for an allowed origin, errors included, so the page can
// read their detail.
class Dispatcher {
public:
  Dispatcher(const Router& router, const RequestSecurity& security)
      : m_router(router), m_security(security) {}
  // Until `startup` is ready, requests are answered from `holding_router`
  // (which must not need the database) and any other route gets a 503 with
  // the reason in words; `router` is read only from then on, so it may still
  // be filled while the server already listens.
  Dispatcher(const Router& router, const RequestSecurity& security, const Router& holding_router,
             const common::StartupProgress& startup)
      : m_router(router), m_security(security), m_holding_router(&holding_router), m_startup(&startup) {}

  // request.path is the raw, still percent-encoded path.
  Response dispatch(Request request) const;

  // The body limit of the route the request would reach, when it has its own.
  std::optional<std::size_t> body_limit_for(const std::string& method, const std::string& raw_path) const {
    return active_router().body_limit_for(method, raw_path);
  }
  bool body_in_file_for(const std::string& method, const std::string& raw_path) const {
    return active_router().body_in_file_for(method, raw_path);
  }

  // Adds the CORS grant and the fixed response headers.
  void add_common_headers(const Request& request, Response& response) const;

private:
  Response route(Request& request) const;

  const Router& active_router() const;

  const Router& m_router;
  const RequestSecurity& m_security;
  const Router* m_holding_router = nullptr;
  const common::StartupProgress* m_startup = nullptr;
};

} // namespace kavri::http
