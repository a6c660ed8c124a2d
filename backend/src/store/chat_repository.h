#pragma once

#include "store/chat_records.h"
#include "store/database.h"

#include <optional>
#include <string>
#include <vector>

// Reads and writes of chats and their messages. Every function takes the
// Connection of a read() or write() so callers can combine several in one
// transaction (for instance: create the chat, append the prompt, insert a run).
namespace kavri::store::chats {

std::optional<ThreadRecord> find_thread(Connection& connection, const std::string& user_id,
                                        const std::string& thread_id);
std::optional<ThreadRecord> find_thread_by_id(Connection& connection, std::int64_t thread_ref);

// Creates an empty chat; throws StoreError when (user_id, thread_id) exists.
ThreadRecord create_thread(Connection& connection, const std::string& user_id, const std::string& thread_id,
                           const std::string& title);

// The profile's chats, most recently updated first.
std::vector<ThreadRecord> list_threads(Connection& connection, const std::string& user_id);

// The history, oldest first; positions are 0, 1, 2, ...
std::vector<MessageRecord> history(Connection& connection, std::int64_t thread_ref);

// The newest message of the history, if any.
std::optional<MessageRecord> last_message(Connection& connection, std::int64_t thread_ref);

// Appends at the next position and marks the chat updated.
MessageRecord append_message(Connection& connection, std::int64_t thread_ref, const NewMessage& message);

// Rewrites an answer in place (for an answer stored before it was complete).
void update_message_text(Connection& connection, std::int64_t message_id, const std::string& content,
                         const std::optional<std::string>& thinking);

// Binds the chat to its model and temperature (null = the model's own setting).
void bind_model(Connection& connection, std::int64_t thread_ref, const std::string& vude_model,
                std::optional<double> temperature);

// Notes a run on the chat: last_mode, last_run_id, and the prompt when given.
void record_run(Connection& connection, std::int64_t thread_ref, const std::string& mode,
                const std::string& run_id, const std::optional<std::string>& prompt);

// Whether the chat's runs offer the model tools.
void set_use_tools(Connection& connection, std::int64_t thread_ref, bool use_tools);

void rename_thread(Connection& connection, std::int64_t thread_ref, const std::string& title);

void touch_thread(Connection& connection, std::int64_t thread_ref);

enum class CopyExtent { whole_history, conversation_prefix };

// Copies a chat under a new id and title. With CopyExtent::conversation_prefix
// the copy keeps the first `conversation_message_count` user/assistant
// messages and the markers and notes that come before the cut.
ThreadRecord copy_thread(Connection& connection, const ThreadRecord& source, const std::string& new_thread_id,
                         const std::string& new_title, CopyExtent extent,
                         std::int64_t conversation_message_count = 0);

// Number of user/assistant messages (markers and notes not counted).
std::int64_t conversation_message_count(Connection& connection, std::int64_t thread_ref);

// Deletes the chat; rows that reference it with ON DELETE CASCADE go with it.
bool delete_thread(Connection& connection, std::int64_t thread_ref);

} // namespace kavri::store::chats
