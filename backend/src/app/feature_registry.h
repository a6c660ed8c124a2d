#pragma once

#include "app/services.h"
#include "http/router.h"

#include <functional>
#include <string>
#include <vector>

namespace kavri::app {

struct LifecycleHook {
  std::string name;
  std::function<void()> action;
};

// Handed to each feature's register function: its routes go on the router,
// and work that must happen before the first request (after migrations) or
// when the process stops politely goes into the hook lists. Hooks run in
// registration order; a throwing start-up hook stops the process.
struct FeatureRegistry {
  http::Router& router;
  Services& services;
  std::vector<LifecycleHook>& startup_hooks;
  std::vector<LifecycleHook>& shutdown_hooks;

  void on_startup(std::string name, std::function<void()> action) {
    startup_hooks.push_back({std::move(name), std::move(action)});
  }
  void on_shutdown(std::string name, std::function<void()> action) {
    shutdown_hooks.push_back({std::move(name), std::move(action)});
  }
};

// The one list of features; see app/features.cpp.
void register_features(FeatureRegistry& registry);

} // namespace kavri::app
