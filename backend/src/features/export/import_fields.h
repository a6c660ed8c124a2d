#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Reading the fields of an imported record. Each failure is an invalid
// DomainError (422) saying where in the file the field is (`where`, such as
// "chat 'main', message 3") and what it should have been.
namespace kavri::exports::fields {

const nlohmann::json& require_object(const nlohmann::json& value, const std::string& where);
std::string required_text(const nlohmann::json& record, const char* field, const std::string& where);
std::string text_or(const nlohmann::json& record, const char* field, const std::string& fallback,
                    const std::string& where);
std::optional<std::string> optional_text(const nlohmann::json& record, const char* field,
                                         const std::string& where);
std::optional<std::int64_t> optional_integer(const nlohmann::json& record, const char* field,
                                             const std::string& where);
// A number, or null for "the model's own setting"; nullopt when absent.
std::optional<std::optional<double>> optional_temperature(const nlohmann::json& record, const char* field,
                                                          const std::string& where);
// The JSON value of the field (of `kind`, array or object), `fallback` when absent.
nlohmann::json structure_or(const nlohmann::json& record, const char* field, nlohmann::json::value_t kind,
                            nlohmann::json fallback, const std::string& where);

} // namespace kavri::exports::fields
