#include "linux/glib_event_loop_timer.h"

#include <glib.h>

#include <utility>

namespace kavri {

void GlibEventLoopTimer::call_after(std::chrono::milliseconds delay, std::function<void()> action) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(action)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

} // namespace kavri
