#pragma once

#include "features/runs/compaction.h"
#include "features/runs/represented_history.h"
#include "store/chat_records.h"
#include "store/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavri::runs {

// The chat as a run sees it.
struct ChatBinding {
  std::int64_t thread_ref = 0;
  std::string title;
  std::string vude_model;
  std::optional<double> temperature;
  bool temperature_recorded = false;
  bool use_tools = false;
};

struct NewChat {
  std::string user_id;
  std::string thread_id;
  std::string title;
  std::string vude_model;
  std::optional<double> temperature;
};

using store::NewMessage;

// What runs need of the chat repository, in the runs' own terms. Every
// function runs inside the caller's read or write.
namespace chat_access {

std::optional<ChatBinding> find_chat(store::Connection& connection, const std::string& user_id,
                                     const std::string& thread_id);
// Creates the chat bound to the run's model and temperature.
ChatBinding create_chat(store::Connection& connection, const NewChat& chat);
// Binds a chat that has no model yet (an empty copy, say) to the run's model and temperature.
void bind_chat(store::Connection& connection, ChatBinding& chat, const std::string& vude_model,
               std::optional<double> temperature);
void set_use_tools(store::Connection& connection, ChatBinding& chat, bool use_tools);
void note_run(store::Connection& connection, std::int64_t thread_ref, const std::string& mode,
              const std::optional<std::string>& prompt, const std::string& run_id);
std::vector<HistoryMessage> history(store::Connection& connection, std::int64_t thread_ref);
std::optional<HistoryMessage> last_message(store::Connection& connection, std::int64_t thread_ref);
void append_message(store::Connection& connection, std::int64_t thread_ref, const NewMessage& message);
void append_compaction_marker(store::Connection& connection, std::int64_t thread_ref,
                              const std::string& run_id, const CompactionRecord& record);

} // namespace chat_access
} // namespace kavri::runs
