#include "app/feature_registry.h"

#include "features/chats/chat_routes.h"
#include "features/profiles/profile_routes.h"
#include "features/status/status_routes.h"

namespace kavri::app {

// One line per feature.
void register_features(FeatureRegistry& registry) {
  features::register_status_routes(registry);
  features::register_profile_routes(registry);
  features::register_chat_routes(registry);
}

} // namespace kavri::app
