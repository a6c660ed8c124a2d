#include "features/runs/chat_prompt.h"
#include "features/runs/tool_loop.h"

#include "service/memory_recall.h"

namespace kavri::runs {

namespace {

constexpr const char* base_system_prompt =
    "You are Kavri, a helpful assistant running locally on the user's computer. "
    "Answer clearly and use Markdown where it helps.";

constexpr const char* summary_heading = "Summary of the earlier part of this conversation:\n";

// Every message costs a few tokens of framing on top of its text.
constexpr std::int64_t tokens_per_message = 4;

std::string text_field(const nlohmann::json& record, const char* name) {
  const auto found = record.find(name);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string attribute_safe(std::string text) {
  for (auto& character : text) {
    if (character == '"' || character == '\n' || character == '\r') {
      character = '\'';
    }
  }
  return text;
}

bool is_image(const nlohmann::json& attachment) { return text_field(attachment, "kind") == "image"; }

std::string base64_of_data_url(const std::string& data_url) {
  constexpr std::string_view marker = ";base64,";
  if (!data_url.starts_with("data:")) {
    return {};
  }
  const auto position = data_url.find(marker);
  return position == std::string::npos ? std::string() : data_url.substr(position + marker.size());
}

} // namespace

std::string build_system_prompt(const SystemPromptContext& context) {
  std::string prompt = base_system_prompt;
  if (context.cross_vude_memory) {
    prompt +=
        service::memory_prompt_section(context.services, context.user_id, context.prompt, context.cancel);
  }
  return prompt;
}

std::string user_content_with_attachments(const HistoryMessage& message, ImageSupport image_support) {
  std::string content = message.content;
  if (!message.attachments.is_array()) {
    return content;
  }
  for (const auto& attachment : message.attachments) {
    if (!attachment.is_object()) {
      continue;
    }
    std::string name = text_field(attachment, "name");
    if (name.empty()) {
      name = "attachment";
    }
    const std::string media_type = text_field(attachment, "media_type");
    const auto text = attachment.find("text_content");
    std::string block;
    if (text != attachment.end() && text->is_string()) {
      block = "<attachment name=\"" + attribute_safe(name) + "\" media_type=\"" + attribute_safe(media_type) +
              "\">\n" + text->get<std::string>() + "\n</attachment>";
    } else if (is_image(attachment)) {
      if (image_support == ImageSupport::supported) {
        continue;
      }
      block = "[The image \"" + attribute_safe(name) + "\" was attached, but this model cannot see images.]";
    } else {
      block = "[The file \"" + attribute_safe(name) + "\" (" + attribute_safe(media_type) +
              ") was attached, but it is not text and could not be read.]";
    }
    content += content.empty() ? block : "\n\n" + block;
  }
  return content;
}

std::vector<std::string> image_payloads(const HistoryMessage& message) {
  std::vector<std::string> images;
  if (!message.attachments.is_array()) {
    return images;
  }
  for (const auto& attachment : message.attachments) {
    if (attachment.is_object() && is_image(attachment)) {
      std::string payload = base64_of_data_url(text_field(attachment, "data_url"));
      if (!payload.empty()) {
        images.push_back(std::move(payload));
      }
    }
  }
  return images;
}

std::vector<ollama::ChatMessage> chat_messages_for(const std::string& system_prompt,
                                                   const RepresentedHistory& history,
                                                   ImageSupport image_support) {
  std::vector<ollama::ChatMessage> messages;
  messages.push_back({"system", system_prompt, {}});
  if (!history.summary.empty()) {
    messages.push_back({"system", summary_heading + history.summary, {}});
  }
  for (const auto& turn : history.turns) {
    if (turn.role != "user") {
      append_tool_exchange(messages, turn.tool_calls);
      messages.push_back({turn.role, turn.content, {}});
      continue;
    }
    ollama::ChatMessage message{"user", user_content_with_attachments(turn, image_support), {}};
    if (image_support == ImageSupport::supported) {
      message.images = image_payloads(turn);
    }
    messages.push_back(std::move(message));
  }
  return messages;
}

std::int64_t representation_tokens(const std::string& system_prompt, const RepresentedHistory& history) {
  std::int64_t tokens = estimate_tokens(system_prompt) + tokens_per_message;
  if (!history.summary.empty()) {
    tokens += estimate_tokens(summary_heading + history.summary) + tokens_per_message;
  }
  for (const auto& turn : history.turns) {
    const std::string text =
        turn.role == "user" ? user_content_with_attachments(turn, ImageSupport::supported) : turn.content;
    tokens += estimate_tokens(text) + tokens_per_message;
    if (turn.tool_calls.is_array()) {
      for (const auto& call : turn.tool_calls) {
        tokens += estimate_tokens(call.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) +
                  tokens_per_message;
      }
    }
  }
  return tokens;
}

} // namespace kavri::runs
