#include "ollama/cancel_signal.h"

namespace kavri::ollama {

void CancelSignal::cancel() {
  std::lock_guard lock(m_mutex);
  m_cancelled = true;
  if (m_stopper) {
    m_stopper();
  }
}

bool CancelSignal::is_cancelled() const {
  std::lock_guard lock(m_mutex);
  return m_cancelled;
}

void CancelSignal::attach_stopper(std::function<void()> stopper) {
  std::lock_guard lock(m_mutex);
  m_stopper = std::move(stopper);
  if (m_cancelled && m_stopper) {
    m_stopper();
  }
}

void CancelSignal::detach_stopper() {
  std::lock_guard lock(m_mutex);
  m_stopper = nullptr;
}

} // namespace kavri::ollama
