#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kavri::common {

// One end of a pipe to or from a child program: a file descriptor on POSIX, a
// HANDLE on Windows. Both systems spell "none" as -1 (INVALID_HANDLE_VALUE).
using PipeHandle = std::intptr_t;
inline constexpr PipeHandle no_pipe = -1;

using PipeClock = std::chrono::steady_clock;

// A copy of `pipe` that the caller owns, never inherited by a child program;
// no_pipe when `pipe` is none or the copy failed. On POSIX the copy does not
// block (its readers and writers here wait with poll).
PipeHandle duplicate_pipe(PipeHandle pipe);
// Closes `pipe` unless it is none, and sets it to none.
void close_pipe(PipeHandle& pipe);

// Raised once, from any thread, it stays raised: every wait that watches it
// returns at once from then on.
class WakeUp {
public:
  WakeUp();
  ~WakeUp();
  WakeUp(const WakeUp&) = delete;
  WakeUp& operator=(const WakeUp&) = delete;

  void raise();
  // What the waits watch: the read end of a pipe on POSIX, an event on Windows.
  std::intptr_t waitable() const { return m_waitable; }

private:
  std::intptr_t m_waitable = -1;
  // POSIX: the pipe's write end.
  std::intptr_t m_raiser = -1;
};

// Reads several pipes at once, each until its end, waiting no longer than a
// deadline and returning at once once the wake-up is raised. The reader
// borrows the pipes: they must outlive it. On Windows the pipes must be open
// for overlapped reads, as start_process makes them.
class PipeReader {
public:
  struct Result {
    enum class Kind { Data, Ended, Woken, TimedOut } kind = Kind::TimedOut;
    // The pipe, as an index into the reader's list, for Data and Ended.
    std::size_t pipe = 0;
    // For Data: valid until the next call.
    std::string_view data;
  };

  explicit PipeReader(std::vector<PipeHandle> pipes, const WakeUp* wake_up = nullptr);
  // Windows: cancels the reads still in flight.
  ~PipeReader();
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  // The next piece of output or end of a pipe; without a deadline it waits as
  // long as it takes. A deadline already passed still takes what is there.
  // A raised wake-up comes first, before any output.
  Result next(std::optional<PipeClock::time_point> deadline);
  // From now on the wake-up is not watched: to drain what is left after a stop.
  void ignore_wake_up() { m_wake_up = nullptr; }
  bool all_ended() const;

private:
  struct Pipe;
  std::vector<std::unique_ptr<Pipe>> m_pipes;
  const WakeUp* m_wake_up;
  // Where the next look starts, so that a busy pipe does not starve the other.
  std::size_t m_first = 0;
};

enum class WriteOutcome { Written, Broken, Woken, TimedOut };

// Writes all of `data` to `pipe`, giving up at the deadline (none: as long as
// it takes) or when the wake-up is raised. Broken: the reader closed its end.
// `written` says how much went through, so a caller knows a half-written message.
WriteOutcome write_to_pipe(PipeHandle pipe, std::string_view data,
                           std::optional<PipeClock::time_point> deadline, const WakeUp* wake_up,
                           std::size_t& written);

} // namespace kavri::common
