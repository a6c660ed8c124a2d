#include "app/feature_registry.h"

#include "features/status/status_routes.h"

namespace kavri::app {

// One line per feature.
void register_features(FeatureRegistry& registry) {
  features::register_status_routes(registry);
}

} // namespace kavri::app
