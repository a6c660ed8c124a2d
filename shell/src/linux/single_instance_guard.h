#pragma once

#include "linux/unique_descriptor.h"
#include "support/hand_over.h"
#include "support/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavri {

// One process per user and application identifier, without D-Bus: the first
// process holds an exclusive lock on a file in the user's runtime folder and
// listens on a Unix socket beside it; a later process finds the lock taken
// and hands its command line and folder over through the socket.
class SingleInstanceGuard {
public:
  enum class Role {
    Primary,
    Secondary,
  };

  static Result<SingleInstanceGuard> acquire(const std::string& identifier);

  SingleInstanceGuard(SingleInstanceGuard&&) noexcept = default;
  SingleInstanceGuard& operator=(SingleInstanceGuard&&) noexcept = default;
  ~SingleInstanceGuard();

  Role role() const { return m_role; }

  // Secondary only: delivers the hand-over and waits until the first process has read it.
  Outcome hand_over(const HandOver& hand_over) const;

  // Primary only: the socket to watch, and reading one waiting hand-over from it.
  int listening_descriptor() const { return m_listener.get(); }
  std::optional<HandOver> accept_hand_over() const;

  const std::filesystem::path& socket_path() const { return m_socket_path; }

private:
  SingleInstanceGuard() = default;

  Role m_role{Role::Secondary};
  UniqueDescriptor m_lock;
  UniqueDescriptor m_listener;
  std::filesystem::path m_socket_path;
};

// $XDG_RUNTIME_DIR, else a private folder below /tmp that this user owns.
Result<std::filesystem::path> user_runtime_directory();

} // namespace kavri
