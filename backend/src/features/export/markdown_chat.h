#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kavri::exports {

// One chat document (FORMAT.md) as Markdown for reading: the title, its date
// and model, then every message under its role and time. Answers are
// Markdown already and go in as they are, with a code block an unfinished
// answer left open closed again so it cannot swallow the messages after it.
// Reasoning traces sit in a <details> element, fenced, and attachments are
// listed by name.
std::string chat_markdown(const nlohmann::json& chat);

// A fence of `character` longer than any run of it in `text` (at least three).
std::string fence_for(std::string_view text, char character = '`');

// `text` followed by the closing fence of a code block it leaves open, if any.
std::string with_code_blocks_closed(std::string_view text);

} // namespace kavri::exports
