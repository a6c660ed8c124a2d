#pragma once

#include "app/feature_registry.h"

namespace kavri::features {

// Chat list, history, rename, duplicate, branch and delete.
void register_chat_routes(app::FeatureRegistry& registry);

} // namespace kavri::features
