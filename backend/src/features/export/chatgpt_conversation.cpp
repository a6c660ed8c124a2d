#include "features/export/chatgpt_conversation.h"

#include "common/clock.h"
#include "common/domain_error.h"
#include "common/random_id.h"
#include "common/text.h"
#include "features/export/import_fields.h"
#include "service/chat_title.h"

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <string>

namespace kavri::exports {

namespace {

using nlohmann::json;

// Branches repeat the messages before their fork, so a wide tree multiplies
// its messages; past this many in one conversation the import is refused.
constexpr std::size_t largest_copied_message_count = 1'000'000;

std::string iso_time(const json& seconds, const std::string& fallback) {
  if (!seconds.is_number() || !std::isfinite(seconds.get<double>()) || seconds.get<double>() < 0 ||
      seconds.get<double>() > 1e11) {
    return fallback;
  }
  const auto milliseconds =
      std::chrono::milliseconds(static_cast<std::int64_t>(seconds.get<double>() * 1000));
  return common::iso8601_utc(std::chrono::system_clock::time_point(milliseconds));
}

// The text of a message's content: its string parts joined, or its `text`.
std::string content_text(const json& content) {
  if (!content.is_object()) {
    return "";
  }
  std::string text;
  const auto parts = content.find("parts");
  if (parts != content.end() && parts->is_array()) {
    for (const auto& part : *parts) {
      if (part.is_string()) {
        text += (text.empty() ? "" : "\n") + part.get<std::string>();
      }
    }
    return text;
  }
  const auto single = content.find("text");
  return single != content.end() && single->is_string() ? single->get<std::string>() : "";
}

// The message of a node as our message document, or null when it is left out.
json message_document(const json& node, const std::string& fallback_time) {
  const auto message = node.find("message");
  if (message == node.end() || !message->is_object()) {
    return nullptr;
  }
  const json author = message->value("author", json::object());
  const std::string role = author.is_object() ? author.value("role", "") : "";
  if (role != "user" && role != "assistant" && role != "system") {
    return nullptr;
  }
  const json metadata = message->value("metadata", json::object());
  if (metadata.is_object() && metadata.value("is_visually_hidden_from_conversation", false)) {
    return nullptr;
  }
  const std::string text = content_text(message->value("content", json::object()));
  if (text.empty()) {
    return nullptr;
  }
  return json{{"role", role},
              {"content", text},
              {"created_at", iso_time(message->value("create_time", json()), fallback_time)}};
}

struct Tree {
  std::map<std::string, std::string> parent_of;
  std::vector<std::string> leaves;
};

Tree read_tree(const json& mapping) {
  Tree tree;
  std::set<std::string> parents;
  for (const auto& [id, node] : mapping.items()) {
    fields::require_object(node, "conversation node '" + id + "'");
    const auto parent = node.find("parent");
    if (parent != node.end() && parent->is_string() && mapping.contains(parent->get<std::string>())) {
      tree.parent_of[id] = parent->get<std::string>();
      parents.insert(parent->get<std::string>());
    }
  }
  for (const auto& [id, node] : mapping.items()) {
    if (!parents.contains(id)) {
      tree.leaves.push_back(id);
    }
  }
  return tree;
}

// Node ids from the root down to `leaf`.
std::vector<std::string> path_to(const Tree& tree, const std::string& leaf, std::size_t node_count) {
  std::vector<std::string> path{leaf};
  for (auto parent = tree.parent_of.find(leaf); parent != tree.parent_of.end();
       parent = tree.parent_of.find(parent->second)) {
    if (path.size() > node_count) {
      throw common::invalid("The file's conversation tree has a cycle.");
    }
    path.push_back(parent->second);
  }
  return {path.rbegin(), path.rend()};
}

json chat_document(const json& mapping, const std::vector<std::string>& path, const std::string& title,
                   const std::string& created_at, const std::string& updated_at) {
  json messages = json::array();
  std::string last_prompt;
  for (const auto& id : path) {
    json message = message_document(mapping[id], created_at);
    if (message.is_null()) {
      continue;
    }
    if (message["role"] == "user") {
      last_prompt = message["content"];
    }
    messages.push_back(std::move(message));
  }
  return json{{"thread_id", common::generate_thread_id()},
              {"title", title},
              {"last_prompt", last_prompt},
              {"created_at", created_at},
              {"updated_at", updated_at},
              {"messages", std::move(messages)}};
}

} // namespace

std::vector<json> chats_from_conversation(const json& conversation) {
  fields::require_object(conversation, "conversation");
  const auto mapping = conversation.find("mapping");
  if (mapping == conversation.end() || !mapping->is_object()) {
    throw common::invalid(
        "The file's conversation has no 'mapping' of messages: it is neither a Kavri Vude "
        "export nor a conversations.json.");
  }
  const std::string now = common::now_iso8601_utc();
  const std::string created_at = iso_time(conversation.value("create_time", json()), now);
  const std::string updated_at = iso_time(conversation.value("update_time", json()), created_at);
  std::string title = fields::text_or(conversation, "title", "", "conversation");
  if (title.size() > service::chat_title_max_length) {
    title.resize(common::character_boundary_at_or_before(title, service::chat_title_max_length));
  }
  const Tree tree = read_tree(*mapping);

  // The chat the conversation was left on comes first; its branches follow.
  std::vector<std::string> leaves = tree.leaves;
  const std::string current = fields::text_or(conversation, "current_node", "", "conversation");
  std::vector<std::vector<std::string>> paths;
  if (mapping->contains(current)) {
    paths.push_back(path_to(tree, current, mapping->size()));
  }
  std::size_t copied = paths.empty() ? 0 : paths.front().size();
  for (const auto& leaf : leaves) {
    if (leaf == current || (!paths.empty() && paths.front().back() == leaf)) {
      continue;
    }
    paths.push_back(path_to(tree, leaf, mapping->size()));
    copied += paths.back().size();
    if (copied > largest_copied_message_count) {
      throw common::invalid("The file's conversation '" + title + "' has too many branches to import.");
    }
  }
  std::vector<json> chats;
  for (std::size_t index = 0; index < paths.size(); ++index) {
    const std::string chat_title = index == 0 ? title : service::copy_title(title, "", " (branch)");
    json chat = chat_document(*mapping, paths[index], chat_title, created_at, updated_at);
    if (!chat["messages"].empty()) {
      chats.push_back(std::move(chat));
    }
  }
  return chats;
}

} // namespace kavri::exports
