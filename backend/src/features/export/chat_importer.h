#pragma once

#include "store/database.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace kavri::exports {

struct ImportCounts {
  std::int64_t chats = 0;
  std::int64_t messages = 0;
};

// Writes the chat and memory documents of FORMAT.md into one profile, inside
// the caller's write transaction. Nothing stored is overwritten: a chat id the
// profile already has, and a run or memory id anyone has, is given a fresh
// one, and every reference to it in the same file follows. A document that is
// not as FORMAT.md says throws an invalid DomainError, which rolls back the
// whole import. Each message is a statement of its own, so run it with the
// search indexes' row triggers deferred (store::with_row_indexing_deferred).
class ChatImporter {
public:
  ChatImporter(store::Connection& connection, std::string user_id);

  void add_chat(const nlohmann::json& chat);
  void add_memory(const nlohmann::json& memory);

  const ImportCounts& counts() const { return m_counts; }
  // Called after each chat is written (progress, and a seam for tests that
  // stop the process part-way).
  std::function<void(const ImportCounts&)> after_chat;

private:
  std::string available_thread_id(const std::string& wanted);
  std::string available_run_id(const std::string& wanted);
  std::int64_t insert_thread(const nlohmann::json& chat, const std::string& thread_id,
                             const std::string& where);
  void insert_messages(const nlohmann::json& messages, std::int64_t thread_ref, const std::string& where);
  void insert_runs(const nlohmann::json& runs, std::int64_t thread_ref, const std::string& where);
  std::string mapped_run_id(const std::string& run_id) const;

  store::Connection& m_connection;
  std::string m_user_id;
  ImportCounts m_counts;
  // Run ids of the file that had to change, for the whole import: a branch's
  // messages may name runs of the chat it was branched from.
  std::map<std::string, std::string> m_run_ids;
};

// The file name part of an attachment's name: names are only ever stored and
// shown, but one that carries folders ("../../x") is cut to its last part.
std::string attachment_base_name(const std::string& name);

} // namespace kavri::exports
