#pragma once

#include <vector>

#include <nlohmann/json.hpp>

namespace kavri::exports {

// One conversation of another assistant's data export (conversations.json:
// `title`, `create_time`, `update_time`, `mapping` of nodes with `message`,
// `parent` and `children`, `current_node`) as chat documents of FORMAT.md.
// The message tree becomes chats the way our branches are: the path to
// `current_node` is the chat itself, and every other leaf a branch chat that
// repeats the messages before the fork. Hidden and empty messages and tool
// messages are left out. Throws an invalid DomainError for a conversation
// whose tree cannot be followed (a cycle, missing fields) or would copy more
// messages than an import takes.
std::vector<nlohmann::json> chats_from_conversation(const nlohmann::json& conversation);

} // namespace kavri::exports
