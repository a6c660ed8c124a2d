#include "app/features.h"

#include "features/backups/backup_routes.h"
#include "features/chats/chat_routes.h"
#include "features/discovery/discovery_routes.h"
#include "features/export/export_routes.h"
#include "features/memories/memory_routes.h"
#include "features/models_pull/model_pull_routes.h"
#include "features/profiles/profile_routes.h"
#include "features/runner/runner_routes.h"
#include "features/runs/run_routes.h"
#include "features/search/search_routes.h"
#include "features/status/status_routes.h"
#include "features/tools/tool_routes.h"
#include "features/wipe/wipe_routes.h"

namespace kavri::app {

// One line per feature.
void register_features(service::FeatureRegistry& registry) {
  features::register_status_routes(registry);
  features::register_profile_routes(registry);
  features::register_chat_routes(registry);
  features::register_discovery_routes(registry);
  features::register_export_routes(registry);
  features::register_memory_routes(registry);
  features::register_model_pull_routes(registry);
  features::register_runner_routes(registry);
  features::register_tool_routes(registry);
  features::register_search_routes(registry);
  features::register_wipe_routes(registry);
  features::register_backup_routes(registry);
  runs::register_run_routes(registry);
}

} // namespace kavri::app
