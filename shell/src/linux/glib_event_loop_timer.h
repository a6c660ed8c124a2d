#pragma once

#include "platform/event_loop_timer.h"

namespace kavri {

// A one-shot GLib timeout on the default main context, the one GTK runs.
class GlibEventLoopTimer : public EventLoopTimer {
public:
  void call_after(std::chrono::milliseconds delay, std::function<void()> action) override;
};

} // namespace kavri
