#include "features/backups/backup_routes.h"

#include "features/backups/backup_work.h"
#include "http/json_fields.h"
#include "http/response.h"
#include "http/router.h"

#include <filesystem>
#include <memory>

namespace kavri::features {
namespace {

nlohmann::json backup_record(const store::BackupFile& backup) {
  return {{"name", backup.name},
          {"schema_version", backup.schema_version},
          {"created_at", backup.created_at},
          {"size_bytes", backup.size_bytes},
          {"reason", std::string(store::backup_reason_name(backup.reason))}};
}

std::string state_name(ManualBackupProgress::State state) {
  switch (state) {
  case ManualBackupProgress::State::idle:
    return "idle";
  case ManualBackupProgress::State::running:
    return "running";
  case ManualBackupProgress::State::done:
    return "done";
  case ManualBackupProgress::State::failed:
    return "failed";
  }
  return "idle";
}

nlohmann::json progress_record(const ManualBackupProgress& progress) {
  return {{"state", state_name(progress.state)},
          {"progress", progress.progress},
          {"detail", progress.detail ? nlohmann::json(*progress.detail) : nlohmann::json(nullptr)},
          {"backup", progress.backup ? backup_record(*progress.backup) : nlohmann::json(nullptr)}};
}

http::Response list_backups(const BackupWork& work) {
  nlohmann::json backups = nlohmann::json::array();
  for (const auto& backup : work.list()) {
    backups.push_back(backup_record(backup));
  }
  return http::json_response(
      {{"folder", std::filesystem::absolute(work.folder()).string()}, {"backups", std::move(backups)}});
}

http::Response no_content() {
  http::Response response;
  response.status = 204;
  response.content_type.clear();
  return response;
}

} // namespace

void register_backup_routes(service::FeatureRegistry& registry) {
  auto work = std::make_shared<BackupWork>(registry.services);
  registry.on_shutdown("finish the backup by hand", [work] { work->wait(); });

  registry.router.get("/backups", [work](const http::Request&) { return list_backups(*work); });
  registry.router.post("/backups", [work](const http::Request&) {
    return http::json_response(progress_record(work->start_backup()), 202);
  });
  registry.router.get("/backups/progress", [work](const http::Request&) {
    return http::json_response(progress_record(work->progress()));
  });
  registry.router.post("/backups/restore", [work](const http::Request& request) {
    const std::string name = http::required_string(request.json_object_body(), "name");
    const RestoreOutcome outcome = work->restore(name);
    return http::json_response({{"restored", backup_record(outcome.restored)},
                                {"safety_backup", backup_record(outcome.safety_backup)}});
  });
  registry.router.remove("/backups/{name}", [work](const http::Request& request) {
    work->remove(request.path_parameter("name"));
    return no_content();
  });
}

} // namespace kavri::features
