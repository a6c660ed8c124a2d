#pragma once

#include "service/feature_registry.h"

namespace kavri::features {

// GET /export (a chat, a profile or everything, as JSON or Markdown) and
// POST /import (an export file or a conversations.json). FORMAT.md beside
// this file describes the export file.
void register_export_routes(service::FeatureRegistry& registry);

} // namespace kavri::features
