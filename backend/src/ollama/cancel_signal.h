#pragma once

#include <functional>
#include <mutex>

namespace kavri::ollama {

// Lets another thread abort a request in flight. The request registers a
// stopper that shuts its socket, so even a read blocked waiting for Ollama's
// next line returns at once.
class CancelSignal {
public:
  void cancel();
  bool is_cancelled() const;

  // Runs the stopper at once when cancel() already happened.
  void attach_stopper(std::function<void()> stopper);
  void detach_stopper();

private:
  mutable std::mutex m_mutex;
  bool m_cancelled = false;
  std::function<void()> m_stopper;
};

} // namespace kavri::ollama
