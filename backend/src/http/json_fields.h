#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kavri::http {

// Field readers for request bodies. Each throws ApiError 422 with a detail
// naming the field when it is missing (where required) or of the wrong type.
std::string required_string(const nlohmann::json& body, const std::string& field);
std::optional<std::string> optional_string(const nlohmann::json& body, const std::string& field);
bool optional_boolean(const nlohmann::json& body, const std::string& field, bool fallback);
std::int64_t required_integer(const nlohmann::json& body, const std::string& field);

enum class NullAllowed { no, yes };
// A number field; with NullAllowed::yes an explicit null is returned as nullopt.
std::optional<double> number_field(const nlohmann::json& body, const std::string& field,
                                   NullAllowed null_allowed);

} // namespace kavri::http
