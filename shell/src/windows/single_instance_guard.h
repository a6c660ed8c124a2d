#pragma once

#include "support/hand_over.h"
#include "support/result.h"
#include "windows/unique_handle.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavri {

// One process per user and application identifier: the first process creates
// a named mutex of the user's session, keyed by the identifier and the user's
// security identifier, and serves a named pipe of the same key that only this
// user may open; a later process finds the mutex there and hands its command
// line and folder over through the pipe.
class SingleInstanceGuard {
public:
  enum class Role {
    Primary,
    Secondary,
  };

  static Result<SingleInstanceGuard> acquire(const std::string& identifier);

  SingleInstanceGuard(SingleInstanceGuard&&) noexcept;
  SingleInstanceGuard& operator=(SingleInstanceGuard&&) noexcept;
  ~SingleInstanceGuard();

  Role role() const { return m_role; }

  // Secondary only: delivers the hand-over and waits until the first process has read it.
  Outcome hand_over(const HandOver& hand_over) const;

  // Primary only: an event that is signalled while a hand-over waits (for the
  // message loop's MsgWaitForMultipleObjects), and reading that hand-over;
  // nothing when none waits.
  HANDLE waiting_event() const;
  std::optional<HandOver> accept_hand_over();

  const std::wstring& pipe_name() const { return m_pipe_name; }

private:
  struct Listener;

  SingleInstanceGuard();

  Role m_role{Role::Secondary};
  UniqueHandle m_mutex;
  std::unique_ptr<Listener> m_listener;
  std::wstring m_pipe_name;
};

} // namespace kavri
