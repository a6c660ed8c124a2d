#pragma once

#include "service/feature_registry.h"

namespace kavri::features {

// GET /tools, POST /tools/servers, PUT and DELETE /tools/servers/{id},
// POST /tools/servers/{id}/start and /stop, PUT
// /tools/servers/{id}/tools/{tool_name}: the person's tool servers (app-wide),
// the built-in tools, and which of their tools a model may be offered. The
// servers' tools reach runs through the tool box.
void register_tool_routes(service::FeatureRegistry& registry);

} // namespace kavri::features
