#pragma once

#include "service/feature_registry.h"

namespace kavri::features {

// /backups: list the copies of the whole database in the data folder's
// backups/, make one by hand in the background and follow it, restore one
// (after a safety copy of the current data) and delete one. Like wiping, these
// act on the whole data folder, not on one profile.
void register_backup_routes(service::FeatureRegistry& registry);

} // namespace kavri::features
