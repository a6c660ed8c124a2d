#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kavri::runs {

namespace run_status {
inline constexpr const char* queued = "queued";
inline constexpr const char* running = "running";
inline constexpr const char* cancelling = "cancelling";
inline constexpr const char* completed = "completed";
inline constexpr const char* cancelled = "cancelled";
inline constexpr const char* failed = "failed";
} // namespace run_status

// A run as the runs table holds it, joined with its chat.
struct StoredRun {
  std::string run_id;
  std::string user_id;
  std::string thread_id;
  std::string thread_title;
  std::string mode;
  std::string status;
  std::optional<std::string> error;
  std::string vude_model;
  std::optional<double> temperature;
  std::string reasoning_mode;
  std::string prompt;
  std::string started_at;
  nlohmann::json events = nlohmann::json::array();
  nlohmann::json diagnostics = nlohmann::json::object();
  std::optional<std::int64_t> compacted_message_count;
  std::optional<std::string> thread_summary;
  std::optional<std::int64_t> detected_context_window;
};

// The run record of the HTTP interface.
nlohmann::json run_record_json(const StoredRun& run);

// The status to show of a run whose worker still holds it. The worker stores
// the run's end a moment before it frees the chat for the next run; a reader
// told "completed" in that moment would send a prompt and meet a busy chat,
// so until the run lets go it still reads as under way.
std::string status_while_live(const std::string& stored_status, bool cancel_requested);

} // namespace kavri::runs
