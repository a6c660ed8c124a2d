#include "features/export/markdown_chat.h"

#include <algorithm>

namespace kavri::exports {

namespace {

using nlohmann::json;

std::string text_field(const json& record, const char* field) {
  const auto found = record.find(field);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// One line, whatever the stored text holds.
std::string single_line(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char character) { return character == '\n' || character == '\r'; }, ' ');
  return text;
}

std::string role_heading(const json& message) {
  const std::string role = text_field(message, "role");
  std::string word = role == "assistant" ? "Assistant" : role == "user" ? "User" : "System";
  const std::string time = text_field(message, "created_at");
  return "## " + word + (time.empty() ? "" : " · " + time) + "\n\n";
}

std::string attachment_list(const json& message) {
  const auto attachments = message.find("attachments");
  if (attachments == message.end() || !attachments->is_array() || attachments->empty()) {
    return "";
  }
  std::string list = "Attachments:\n\n";
  for (const auto& attachment : *attachments) {
    std::string name = attachment.is_object() ? text_field(attachment, "name") : "";
    list += "- " + single_line(name.empty() ? "attachment" : name) + "\n";
  }
  return list + "\n";
}

// One line per call: the tool, its server, how it ended, and the result's size;
// the results themselves stay in the JSON export.
std::string tool_call_list(const json& message) {
  const auto calls = message.find("tool_calls");
  if (calls == message.end() || !calls->is_array() || calls->empty()) {
    return "";
  }
  std::string list = "Tool calls:\n\n";
  for (const auto& call : *calls) {
    if (!call.is_object()) {
      continue;
    }
    std::string title = text_field(call, "tool_title");
    if (title.empty()) {
      title = text_field(call, "tool_name");
    }
    const std::string server = text_field(call, "server_name");
    const std::string status = text_field(call, "status");
    const auto size = call.find("result_size");
    list += "- " + single_line(title.empty() ? "tool" : title) +
            (server.empty() ? "" : " (" + single_line(server) + ")") +
            (status.empty() ? "" : ": " + single_line(status)) +
            (size != call.end() && size->is_number_unsigned()
                 ? ", " + std::to_string(size->get<std::uint64_t>()) + " bytes"
                 : "") +
            "\n";
  }
  return list + "\n";
}

std::string reasoning_block(const std::string& thinking) {
  if (thinking.empty()) {
    return "";
  }
  const std::string fence = fence_for(thinking);
  return "<details><summary>Reasoning</summary>\n\n" + fence + "text\n" + thinking +
         (thinking.back() == '\n' ? "" : "\n") + fence + "\n\n</details>\n\n";
}

std::string compaction_note(const json& message) {
  std::string note = "*Earlier messages were folded into a summary.*\n\n";
  const std::string summary = text_field(message, "thread_summary");
  if (!summary.empty()) {
    note +=
        "<details><summary>Summary</summary>\n\n" + with_code_blocks_closed(summary) + "\n\n</details>\n\n";
  }
  return note;
}

std::string message_markdown(const json& message) {
  std::string section = role_heading(message);
  if (text_field(message, "kind") == "context_compacted") {
    return section + compaction_note(message);
  }
  section += reasoning_block(text_field(message, "thinking"));
  section += tool_call_list(message);
  const std::string content = text_field(message, "content");
  if (!content.empty()) {
    section += with_code_blocks_closed(content) + "\n\n";
  }
  return section + attachment_list(message);
}

// The fence a line opens or closes: its character and length, or length 0.
std::pair<char, std::size_t> fence_on_line(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && start < 3 && line[start] == ' ') {
    ++start;
  }
  if (start >= line.size() || (line[start] != '`' && line[start] != '~')) {
    return {0, 0};
  }
  const char character = line[start];
  std::size_t end = start;
  while (end < line.size() && line[end] == character) {
    ++end;
  }
  return end - start >= 3 ? std::pair{character, end - start} : std::pair{char(0), std::size_t(0)};
}

bool only_blanks(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char character) {
    return character == ' ' || character == '\t' || character == '\r';
  });
}

} // namespace

std::string fence_for(std::string_view text, char character) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char each : text) {
    run = each == character ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(std::max<std::size_t>(3, longest + 1), character);
}

std::string with_code_blocks_closed(std::string_view text) {
  char open_character = 0;
  std::size_t open_length = 0;
  std::size_t line_start = 0;
  while (line_start <= text.size()) {
    const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
    const std::string_view line = text.substr(line_start, line_end - line_start);
    const auto [character, length] = fence_on_line(line);
    if (open_length == 0 && length > 0) {
      open_character = character;
      open_length = length;
    } else if (open_length > 0 && character == open_character && length >= open_length &&
               only_blanks(line.substr(line.find(character) + length))) {
      open_length = 0;
    }
    line_start = line_end + 1;
  }
  std::string closed(text);
  if (open_length > 0) {
    closed +=
        (closed.empty() || closed.back() == '\n' ? "" : "\n") + std::string(open_length, open_character);
  }
  return closed;
}

std::string chat_markdown(const json& chat) {
  const std::string title = single_line(text_field(chat, "title"));
  std::string markdown = "# " + (title.empty() ? single_line(text_field(chat, "thread_id")) : title) + "\n\n";
  markdown += "- Date: " + text_field(chat, "created_at") + "\n";
  const std::string model = text_field(chat, "vude_model");
  markdown += "- Model: " + (model.empty() ? std::string("none chosen") : model) + "\n";
  const auto temperature = chat.find("temperature");
  if (temperature != chat.end()) {
    markdown += "- Temperature: " +
                (temperature->is_number() ? temperature->dump() : std::string("the model's own setting")) +
                "\n";
  }
  markdown += "\n";
  const auto messages = chat.find("messages");
  if (messages != chat.end() && messages->is_array()) {
    for (const auto& message : *messages) {
      markdown += message_markdown(message);
    }
  }
  return markdown;
}

} // namespace kavri::exports
