#include "features/models_pull/model_pull_registry.h"

#include "common/log.h"
#include "common/random_id.h"
#include "service/finished_jobs.h"

namespace kavri::models_pull {
namespace {

// Finished pulls stay readable for late stream readers; older ones are
// dropped. A pull's log is small (an event per percent), so the count is
// what bounds them in practice.
constexpr service::FinishedJobsKept finished_pulls_kept{32, 4 << 20};

void run_pull(const ollama::OllamaClient& client, service::ModelCatalogueChanges& changes, ModelPull& pull) {
  auto result = client.pull(
      pull.model(), [&pull](const ollama::PullProgress& progress) { pull.add_progress(progress); },
      pull.cancel_signal());
  if (!result.ok()) {
    pull.fail(result.error().message);
  } else if (result.value() == ollama::PullEnd::cancelled) {
    pull.fail("The pull was cancelled.");
  } else {
    changes.note_changed();
    pull.complete();
  }
}

} // namespace

ModelPullRegistry::Worker::~Worker() {
  if (thread.joinable()) {
    thread.join();
  }
}

ModelPullRegistry::ModelPullRegistry(std::string ollama_url, service::ModelCatalogueChanges& changes)
    : m_client(std::move(ollama_url)), m_changes(changes) {}

ModelPullRegistry::~ModelPullRegistry() {
  cancel_all();
  std::map<std::string, std::shared_ptr<Worker>> pulls;
  {
    std::lock_guard lock(m_mutex);
    pulls.swap(m_pulls);
  }
  // Destroying the entries joins their workers, outside the lock.
  pulls.clear();
}

std::shared_ptr<ModelPull> ModelPullRegistry::start(const std::string& model) {
  forget_old_finished_pulls();
  auto worker = std::make_shared<Worker>();
  worker->pull = std::make_shared<ModelPull>("pull-" + common::random_alphanumeric(20), model);
  worker->thread = std::thread([this, pull = worker->pull] { run_pull(m_client, m_changes, *pull); });
  common::log_info("model pull started: " + worker->pull->pull_id());
  std::lock_guard lock(m_mutex);
  m_pulls.emplace(worker->pull->pull_id(), worker);
  m_start_order.push_back(worker->pull->pull_id());
  return worker->pull;
}

std::shared_ptr<ModelPull> ModelPullRegistry::find(const std::string& pull_id) const {
  std::lock_guard lock(m_mutex);
  auto found = m_pulls.find(pull_id);
  return found == m_pulls.end() ? nullptr : found->second->pull;
}

bool ModelPullRegistry::cancel(const std::string& pull_id) {
  auto pull = find(pull_id);
  if (!pull) {
    return false;
  }
  pull->cancel_signal().cancel();
  return true;
}

void ModelPullRegistry::cancel_all() {
  std::lock_guard lock(m_mutex);
  for (auto& [pull_id, worker] : m_pulls) {
    worker->pull->cancel_signal().cancel();
  }
}

void ModelPullRegistry::forget_old_finished_pulls() {
  std::vector<std::shared_ptr<Worker>> dropped;
  {
    std::lock_guard lock(m_mutex);
    dropped = service::take_oldest_finished(
        m_pulls, m_start_order, finished_pulls_kept,
        [](const Worker& worker) { return worker.pull->finished(); },
        [](const Worker& worker) { return worker.pull->events().kept_bytes(); });
  }
  // Joining happens here, outside the lock; the workers have finished.
  dropped.clear();
}

} // namespace kavri::models_pull
