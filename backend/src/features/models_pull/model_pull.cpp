#include "features/models_pull/model_pull.h"

#include <algorithm>
#include <cstdint>

namespace kavri::models_pull {
namespace {

constexpr auto progress_interval = std::chrono::milliseconds(100);

nlohmann::json progress_payload(const ollama::PullProgress& progress) {
  nlohmann::json payload = {{"status", progress.status}};
  if (progress.completed) {
    payload["completed"] = *progress.completed;
  }
  if (progress.total) {
    payload["total"] = *progress.total;
  }
  return payload;
}

// Whole percent of the layer being downloaded, or -1 while there is no size.
int percent_of(const ollama::PullProgress& progress) {
  if (!progress.completed || !progress.total || *progress.total <= 0) {
    return -1;
  }
  return static_cast<int>(std::min<std::int64_t>(*progress.completed, *progress.total) * 100 /
                          *progress.total);
}

} // namespace

ModelPull::ModelPull(std::string pull_id, std::string model)
    : m_pull_id(std::move(pull_id)), m_model(std::move(model)) {}

void ModelPull::add_progress(const ollama::PullProgress& progress) {
  const auto now = std::chrono::steady_clock::now();
  const bool layer_done = progress.completed && progress.total && *progress.completed == *progress.total;
  const int percent = percent_of(progress);
  const bool status_changed = !m_reported_progress || progress.status != m_last_status;
  if (!status_changed && !layer_done && percent == m_last_percent &&
      now - m_last_progress_at < progress_interval) {
    return;
  }
  m_reported_progress = true;
  m_last_status = progress.status;
  m_last_percent = percent;
  m_last_progress_at = now;
  m_events.append({{"type", "pull_progress"}, {"payload", progress_payload(progress)}});
}

void ModelPull::complete() {
  m_events.finish_with({{"type", "pull_completed"}, {"payload", {{"model", m_model}}}});
}

void ModelPull::fail(const std::string& error) {
  m_events.finish_with({{"type", "pull_failed"}, {"payload", {{"error", error}}}});
}

} // namespace kavri::models_pull
