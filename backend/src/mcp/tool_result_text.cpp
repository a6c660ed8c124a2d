#include "mcp/tool_result_text.h"

#include "mcp/wording.h"

namespace kavri::mcp {
namespace {

std::string string_field(const nlohmann::json& object, const char* name) {
  auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Binary blocks arrive as base64: four characters carry three bytes.
std::uint64_t decoded_size(const std::string& base64) { return base64.size() / 4 * 3; }

std::string block_text(const nlohmann::json& block) {
  if (!block.is_object())
    return "[content]";
  std::string type = string_field(block, "type");
  if (type == "text")
    return string_field(block, "text");
  if (type == "image" || type == "audio")
    return "[" + type + ", " + wording::size(decoded_size(string_field(block, "data"))) + "]";
  if (type == "resource_link")
    return "[link: " + string_field(block, "uri") + "]";
  if (type == "resource") {
    auto resource = block.find("resource");
    if (resource == block.end() || !resource->is_object())
      return "[resource]";
    if (resource->contains("text"))
      return string_field(*resource, "text");
    return "[resource " + string_field(*resource, "uri") + ", " +
           wording::size(decoded_size(string_field(*resource, "blob"))) + "]";
  }
  return "[" + (type.empty() ? std::string("content") : type) + "]";
}

} // namespace

std::string tool_result_text(const nlohmann::json& result) {
  std::string text;
  auto content = result.find("content");
  bool any_block = false;
  if (content != result.end() && content->is_array()) {
    for (const auto& block : *content) {
      if (any_block)
        text += "\n";
      text += block_text(block);
      any_block = true;
    }
  }
  auto structured = result.find("structuredContent");
  if (!any_block && structured != result.end() && !structured->is_null())
    text = structured->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return text;
}

} // namespace kavri::mcp
