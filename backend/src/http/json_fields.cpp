#include "http/json_fields.h"

#include "http/api_error.h"

#include <cmath>

namespace kavri::http {

namespace {

const nlohmann::json* find_field(const nlohmann::json& body, const std::string& field) {
  const auto found = body.find(field);
  return found == body.end() ? nullptr : &*found;
}

} // namespace

std::string required_string(const nlohmann::json& body, const std::string& field) {
  const auto* value = find_field(body, field);
  if (value == nullptr || value->is_null()) {
    throw unprocessable("Field '" + field + "' is required.");
  }
  if (!value->is_string()) {
    throw unprocessable("Field '" + field + "' must be a string.");
  }
  return value->get<std::string>();
}

std::optional<std::string> optional_string(const nlohmann::json& body, const std::string& field) {
  const auto* value = find_field(body, field);
  if (value == nullptr || value->is_null()) {
    return std::nullopt;
  }
  if (!value->is_string()) {
    throw unprocessable("Field '" + field + "' must be a string.");
  }
  return value->get<std::string>();
}

bool optional_boolean(const nlohmann::json& body, const std::string& field, bool fallback) {
  const auto* value = find_field(body, field);
  if (value == nullptr || value->is_null()) {
    return fallback;
  }
  if (!value->is_boolean()) {
    throw unprocessable("Field '" + field + "' must be true or false.");
  }
  return value->get<bool>();
}

std::int64_t required_integer(const nlohmann::json& body, const std::string& field) {
  const auto* value = find_field(body, field);
  if (value == nullptr || value->is_null()) {
    throw unprocessable("Field '" + field + "' is required.");
  }
  if (value->is_number_integer()) {
    return value->get<std::int64_t>();
  }
  if (value->is_number_float()) {
    const double number = value->get<double>();
    if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 9.0e15) {
      return static_cast<std::int64_t>(number);
    }
  }
  throw unprocessable("Field '" + field + "' must be a whole number.");
}

std::optional<double> number_field(const nlohmann::json& body, const std::string& field,
                                   NullAllowed null_allowed) {
  const auto* value = find_field(body, field);
  if (value == nullptr) {
    throw unprocessable("Field '" + field + "' is required.");
  }
  if (value->is_null()) {
    if (null_allowed == NullAllowed::yes) {
      return std::nullopt;
    }
    throw unprocessable("Field '" + field + "' must be a number.");
  }
  if (!value->is_number()) {
    throw unprocessable("Field '" + field + "' must be a number" +
                        std::string(null_allowed == NullAllowed::yes ? " or null." : "."));
  }
  return value->get<double>();
}

} // namespace kavri::http
