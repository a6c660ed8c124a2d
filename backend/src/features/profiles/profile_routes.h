#pragma once

#include "app/feature_registry.h"

namespace kavri::features {

// /users: list, create, unlock, lock and delete profiles.
void register_profile_routes(app::FeatureRegistry& registry);

} // namespace kavri::features
