#include "features/export/import_fields.h"

#include "common/domain_error.h"

namespace kavri::exports::fields {

namespace {

using nlohmann::json;

const json* find(const json& record, const char* field) {
  const auto found = record.find(field);
  return found == record.end() ? nullptr : &*found;
}

common::DomainError wrong(const std::string& where, const char* field, const char* expected) {
  return common::invalid("The file's " + where + " has a field '" + field + "' that is not " + expected +
                         ".");
}

} // namespace

const json& require_object(const json& value, const std::string& where) {
  if (!value.is_object()) {
    throw common::invalid("The file's " + where + " is not a JSON object.");
  }
  return value;
}

std::string required_text(const json& record, const char* field, const std::string& where) {
  const json* value = find(record, field);
  if (value == nullptr) {
    throw common::invalid("The file's " + where + " has no field '" + field + "'.");
  }
  if (!value->is_string()) {
    throw wrong(where, field, "text");
  }
  return value->get<std::string>();
}

std::string text_or(const json& record, const char* field, const std::string& fallback,
                    const std::string& where) {
  return optional_text(record, field, where).value_or(fallback);
}

std::optional<std::string> optional_text(const json& record, const char* field, const std::string& where) {
  const json* value = find(record, field);
  if (value == nullptr || value->is_null()) {
    return std::nullopt;
  }
  if (!value->is_string()) {
    throw wrong(where, field, "text");
  }
  return value->get<std::string>();
}

std::optional<std::int64_t> optional_integer(const json& record, const char* field,
                                             const std::string& where) {
  const json* value = find(record, field);
  if (value == nullptr || value->is_null()) {
    return std::nullopt;
  }
  if (!value->is_number_integer()) {
    throw wrong(where, field, "a whole number");
  }
  return value->get<std::int64_t>();
}

std::optional<std::optional<double>> optional_temperature(const json& record, const char* field,
                                                          const std::string& where) {
  const json* value = find(record, field);
  if (value == nullptr) {
    return std::nullopt;
  }
  if (value->is_null()) {
    return std::optional<double>();
  }
  if (!value->is_number()) {
    throw wrong(where, field, "a number or null");
  }
  return std::optional<double>(value->get<double>());
}

json structure_or(const json& record, const char* field, json::value_t kind, json fallback,
                  const std::string& where) {
  const json* value = find(record, field);
  if (value == nullptr || value->is_null()) {
    return fallback;
  }
  if (value->type() != kind) {
    throw wrong(where, field, kind == json::value_t::array ? "an array" : "an object");
  }
  return *value;
}

} // namespace kavri::exports::fields
