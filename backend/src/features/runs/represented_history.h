#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavri::runs {

// One stored message of a chat, as runs need it.
struct HistoryMessage {
  std::string role;
  std::string content;
  std::optional<std::string> kind;
  // Attachment records of a user message (array), or null.
  nlohmann::json attachments;
  std::optional<std::string> thread_summary;
  std::optional<std::int64_t> compacted_message_count;
  // An assistant message's tool calls with their results (array), or null.
  nlohmann::json tool_calls = nullptr;
};

inline constexpr const char* compaction_marker_kind = "context_compacted";

// User and assistant messages; markers and other system notes are not part of the conversation.
bool is_conversation_message(const HistoryMessage& message);

// What the model is shown of a chat: the running summary of the folded
// messages plus every conversation message after them.
struct RepresentedHistory {
  std::string summary;
  // Conversation messages, counted from the start, folded into the summary.
  std::int64_t compacted_message_count = 0;
  std::vector<HistoryMessage> turns;
};

// The latest compaction marker says how much has been folded; conversation
// messages from that count on are shown as they are.
RepresentedHistory represent_history(const std::vector<HistoryMessage>& history);

// A rough token count (about four characters per token) used for the context
// meter and the compaction threshold; good enough to decide, never billed.
std::int64_t estimate_tokens(const std::string& text);

} // namespace kavri::runs
