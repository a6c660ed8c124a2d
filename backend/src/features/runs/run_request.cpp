#include "features/runs/run_request.h"

#include "common/domain_error.h"
#include "common/text.h"
#include "features/runs/reasoning.h"
#include "http/json_fields.h"
#include "service/chat_title.h"
#include "service/thread_id.h"

#include <cmath>

namespace kavri::runs {

namespace {

constexpr std::size_t longest_generated_title = 60;
// 2^53: every whole number up to it is exact in a double and in the interface's numbers.
constexpr double largest_byte_size = 9007199254740992.0;

std::string attachment_field_name(std::size_t index, const std::string& field) {
  return "attachments[" + std::to_string(index) + "]." + field;
}

// Keeps the fields of an attachment record and checks their types, so stored
// history only ever holds well-formed records.
nlohmann::json checked_attachment(const nlohmann::json& attachment, std::size_t index) {
  if (!attachment.is_object()) {
    throw common::invalid("Field 'attachments[" + std::to_string(index) + "]' must be an object.");
  }
  const auto text = [&](const std::string& field) -> std::optional<std::string> {
    const auto found = attachment.find(field);
    if (found == attachment.end() || found->is_null()) {
      return std::nullopt;
    }
    if (!found->is_string()) {
      throw common::invalid("Field '" + attachment_field_name(index, field) + "' must be a string.");
    }
    return found->get<std::string>();
  };
  const auto kind = text("kind");
  if (kind != "image" && kind != "file") {
    throw common::invalid("Field '" + attachment_field_name(index, "kind") +
                          "' must be \"image\" or \"file\".");
  }
  nlohmann::json checked = {{"kind", *kind},
                            {"name", text("name").value_or("attachment")},
                            {"media_type", text("media_type").value_or("application/octet-stream")}};
  if (const auto data_url = text("data_url")) {
    checked["data_url"] = *data_url;
  }
  if (const auto text_content = text("text_content")) {
    checked["text_content"] = *text_content;
  }
  const auto byte_size = attachment.find("byte_size");
  if (byte_size != attachment.end() && !byte_size->is_null()) {
    // Compared as a double before any conversion: a cast of 1e300 or 2^63 to
    // an integer is undefined and once stored a negative size.
    const double bytes = byte_size->is_number() ? byte_size->get<double>() : -1;
    if (!std::isfinite(bytes) || bytes < 0 || bytes > largest_byte_size) {
      throw common::invalid("Field '" + attachment_field_name(index, "byte_size") +
                            "' must be a number of bytes from 0 to 9007199254740992.");
    }
    checked["byte_size"] = static_cast<std::int64_t>(bytes);
  } else {
    checked["byte_size"] = 0;
  }
  return checked;
}

nlohmann::json checked_attachments(const nlohmann::json& body) {
  nlohmann::json attachments = nlohmann::json::array();
  const auto found = body.find("attachments");
  if (found == body.end() || found->is_null()) {
    return attachments;
  }
  if (!found->is_array()) {
    throw common::invalid("Field 'attachments' must be an array.");
  }
  for (std::size_t index = 0; index < found->size(); ++index) {
    attachments.push_back(checked_attachment((*found)[index], index));
  }
  return attachments;
}

} // namespace

ChatRunRequest parse_chat_run_request(const nlohmann::json& body) {
  ChatRunRequest request;
  request.prompt = common::trim(http::required_string(body, "prompt"));
  request.user_id = http::required_string(body, "user_id");
  request.thread_id = service::validate_thread_id(http::required_string(body, "thread_id"));
  request.vude_model = common::trim(http::required_string(body, "vude_model"));
  if (request.vude_model.empty()) {
    throw common::invalid("Field 'vude_model' must name a model.");
  }
  request.temperature = http::number_field(body, "temperature", http::NullAllowed::yes);
  if (request.temperature && *request.temperature < 0) {
    throw common::invalid("Field 'temperature' must not be negative.");
  }
  request.reasoning_mode = http::optional_string(body, "reasoning_mode").value_or("off");
  if (!is_reasoning_mode(request.reasoning_mode)) {
    throw common::invalid(
        "Field 'reasoning_mode' must be one of \"off\", \"on\", \"low\", \"medium\", \"high\".");
  }
  if (const auto thread_title = http::optional_string(body, "thread_title")) {
    request.thread_title = service::validate_chat_title(*thread_title, "thread_title");
  }
  request.cross_vude_memory = http::optional_boolean(body, "cross_vude_memory", true);
  request.auto_compact_long_chats = http::optional_boolean(body, "auto_compact_long_chats", true);
  if (body.contains("use_tools")) {
    request.use_tools = http::optional_boolean(body, "use_tools", false);
  }
  request.attachments = checked_attachments(body);
  if (request.prompt.empty() && request.attachments.empty()) {
    throw common::invalid("Field 'prompt' must not be empty when nothing is attached.");
  }
  return request;
}

std::string title_from_prompt(const std::string& prompt) {
  const std::string first_line = common::trim(prompt.substr(0, prompt.find('\n')));
  if (common::code_point_count(first_line) <= longest_generated_title) {
    return first_line;
  }
  // Cut at a character boundary, then at the last word boundary when there is one.
  std::size_t bytes = 0;
  for (std::size_t characters = 0; bytes < first_line.size() && characters < longest_generated_title;
       ++bytes) {
    if ((static_cast<unsigned char>(first_line[bytes]) & 0xC0) != 0x80) {
      ++characters;
    }
  }
  while (bytes < first_line.size() && (static_cast<unsigned char>(first_line[bytes]) & 0xC0) == 0x80) {
    ++bytes;
  }
  std::string title = first_line.substr(0, bytes);
  const auto last_space = title.find_last_of(' ');
  if (last_space != std::string::npos && last_space > title.size() / 2) {
    title.resize(last_space);
  }
  return common::trim(title) + "…";
}

} // namespace kavri::runs
