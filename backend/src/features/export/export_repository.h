#pragma once

#include "store/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// What an export reads, as the documents of FORMAT.md. Every function runs in
// the caller's read, so an export takes the database one chat at a time and
// never holds it while the reader is slow.
namespace kavri::exports {

struct ChatKey {
  std::int64_t id = 0;
  std::string thread_id;
};

struct ProfileKey {
  std::string user_id;
  std::string created_at;
  bool password_protected = false;
};

// Oldest first.
std::vector<ProfileKey> profile_keys(store::Connection& connection);
std::optional<ProfileKey> find_profile_key(store::Connection& connection, const std::string& user_id);

// A profile's chats in the order they were made (creation time, then row),
// which an import keeps, so a file read back and written again lists them alike.
std::vector<ChatKey> chat_keys(store::Connection& connection, const std::string& user_id);
std::optional<ChatKey> find_chat_key(store::Connection& connection, const std::string& user_id,
                                     const std::string& thread_id);

// One chat with its messages (history order) and runs (the order they ran);
// nullopt when it was deleted since its key was read.
std::optional<nlohmann::json> chat_document(store::Connection& connection, std::int64_t thread_ref);

// The profile's memories, oldest first.
nlohmann::json memory_documents(store::Connection& connection, const std::string& user_id);

} // namespace kavri::exports
