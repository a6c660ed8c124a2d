#pragma once

#include <stdexcept>
#include <string>

namespace kavri::http {

// Thrown anywhere below a route handler to answer with a status and a
// human-readable detail; the server turns it into {"detail": ...}.
class ApiError : public std::runtime_error {
public:
  ApiError(int status, std::string detail)
      : std::runtime_error(detail), m_status(status), m_detail(std::move(detail)) {}

  int status() const { return m_status; }
  const std::string& detail() const { return m_detail; }

private:
  int m_status = 500;
  std::string m_detail;
};

inline ApiError bad_request(std::string detail) { return ApiError(400, std::move(detail)); }
inline ApiError not_found(std::string detail) { return ApiError(404, std::move(detail)); }
inline ApiError conflict(std::string detail) { return ApiError(409, std::move(detail)); }
inline ApiError unprocessable(std::string detail) { return ApiError(422, std::move(detail)); }

} // namespace kavri::http
