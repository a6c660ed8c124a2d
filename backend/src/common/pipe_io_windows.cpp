/*
 * Reads and writes pipes on Windows with overlapped I/O: each transfer owns a manual-reset event,
 * and WaitForMultipleObjects watches those events together with an optional WakeUp event.
 * PipeReader keeps one read in flight per pipe and rotates which pipe comes first through m_first,
 * so a busy pipe cannot keep the others waiting. The data it returns is a view into that pipe's
 * own 64 KiB buffer, which lasts until the next call starts a new read there. write_to_pipe sends
 * at most 1 MiB per write. Both give up on a deadline or a raised WakeUp, cancelling the transfer
 * and waiting until the system has released its buffer.
 */
#include "common/pipe_io.h"

#include <windows.h>

#include <algorithm>
#include <array>

namespace kavri::common {
namespace {

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// No deadline means INFINITE. Rounding up keeps a wait from ending just short of the deadline, so
// 1.2 ms left waits 2 ms. A past deadline gives 0, which polls once, and anything past a day is
// capped at 86,400,000 ms.
DWORD wait_timeout(std::optional<PipeClock::time_point> deadline) {
  if (!deadline)
    return INFINITE;
  auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(*deadline - PipeClock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(milliseconds, 0, 24LL * 60 * 60 * 1000));
}

// An event of its own per transfer: overlapped I/O signals completion through it.
struct Transfer {
  OVERLAPPED overlapped{};
  // The event is manual-reset and starts unsignalled; if creation fails hEvent stays null, and
  // every user checks for that before starting I/O.
  Transfer() { overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~Transfer() {
    if (overlapped.hEvent)
      ::CloseHandle(overlapped.hEvent);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  // Each new ReadFile or WriteFile needs a zeroed OVERLAPPED. The event is kept, and it is reset
  // so the completion of the previous transfer is not taken for this one.
  void restart() {
    HANDLE event = overlapped.hEvent;
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event;
    ::ResetEvent(event);
  }
};

// Stops a transfer still in flight and waits until the system lets go of its
// buffer; how much went through.
DWORD cancel(HANDLE pipe, Transfer& transfer) {
  ::CancelIoEx(pipe, &transfer.overlapped);
  // The blocking wait matters: until the cancelled I/O completes, the system may still use the
  // OVERLAPPED and the buffer. The count stays 0 when nothing moved.
  DWORD count = 0;
  ::GetOverlappedResult(pipe, &transfer.overlapped, &count, TRUE);
  return count;
}

} // namespace

// Gives a second, non-inheritable handle with the same access in this process, which must be
// closed on its own; no_pipe in or a failed duplication gives no_pipe.
PipeHandle duplicate_pipe(PipeHandle pipe) {
  if (pipe == no_pipe)
    return no_pipe;
  HANDLE copy = nullptr;
  HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, native(pipe), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return no_pipe;
  return reinterpret_cast<PipeHandle>(copy);
}

// The handle is reset to no_pipe, so closing it twice does nothing the second time.
void close_pipe(PipeHandle& pipe) {
  if (pipe != no_pipe)
    ::CloseHandle(native(pipe));
  pipe = no_pipe;
}

WakeUp::WakeUp() {
  HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The event is manual-reset, so once raised it stays signalled and every later check sees it; -1
  // marks a failed creation, which raise and the waiters skip.
  m_waitable = event ? reinterpret_cast<std::intptr_t>(event) : -1;
}

WakeUp::~WakeUp() { close_pipe(m_waitable); }

void WakeUp::raise() {
  if (m_waitable != -1)
    ::SetEvent(native(m_waitable));
}

// While reading is set, a ReadFile is pending on transfer and buffer, so neither may move; each
// Pipe is held through unique_ptr, so growing m_pipes never moves them.
struct PipeReader::Pipe {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool ended = false;
  bool reading = false;
  Transfer transfer;
  std::array<char, 64 * 1024> buffer{};
};

PipeReader::PipeReader(std::vector<PipeHandle> pipes, const WakeUp* wake_up) : m_wake_up(wake_up) {
  for (PipeHandle handle : pipes) {
    auto pipe = std::make_unique<Pipe>();
    pipe->handle = native(handle);
    // A pipe given as no_pipe, or whose event could not be created, starts ended and is never
    // read.
    pipe->ended = handle == no_pipe || !pipe->transfer.overlapped.hEvent;
    m_pipes.push_back(std::move(pipe));
  }
}

// Pending reads are cancelled and waited for, so the system never writes into a buffer after it is
// freed.
PipeReader::~PipeReader() {
  for (auto& pipe : m_pipes) {
    if (pipe->reading)
      cancel(pipe->handle, pipe->transfer);
  }
}

// Also true for a reader with no pipes.
bool PipeReader::all_ended() const {
  return std::all_of(m_pipes.begin(), m_pipes.end(), [](const auto& pipe) { return pipe->ended; });
}

// Loops until there is something to report. A zero-byte read starts the cycle again, the wake-up
// is checked on each round, and each call reports at most one pipe's event.
PipeReader::Result PipeReader::next(std::optional<PipeClock::time_point> deadline) {
  HANDLE wake = m_wake_up && m_wake_up->waitable() != -1 ? native(m_wake_up->waitable()) : nullptr;
  while (true) {
    if (wake && ::WaitForSingleObject(wake, 0) == WAIT_OBJECT_0)
      return {Result::Kind::Woken, 0, {}};
    // Every pipe gets a read in flight; one that finishes at once is answered at once.
    for (std::size_t step = 0; step < m_pipes.size(); ++step) {
      // m_first is one past the pipe answered last. With three pipes and pipe 1 answered last, the
      // order is 2, 0, 1; m_first may equal the size, which the modulo wraps to 0.
      std::size_t index = (m_first + step) % m_pipes.size();
      Pipe& pipe = *m_pipes[index];
      if (pipe.ended || pipe.reading)
        continue;
      pipe.transfer.restart();
      if (!::ReadFile(pipe.handle, pipe.buffer.data(), static_cast<DWORD>(pipe.buffer.size()), nullptr,
                      &pipe.transfer.overlapped) &&
          ::GetLastError() != ERROR_IO_PENDING) {
        // Broken pipe: the writer closed its end. Anything else ends the pipe as well.
        pipe.ended = true;
        // An ended pipe is reported exactly once, and the next call starts after it.
        m_first = index + 1;
        return {Result::Kind::Ended, index, {}};
      }
      pipe.reading = true;
    }
    // The wake-up first: with both signalled, the wait names the lowest.
    std::vector<HANDLE> waited;
    std::vector<std::size_t> pipe_of;
    if (wake)
      waited.push_back(wake);
    for (std::size_t step = 0; step < m_pipes.size(); ++step) {
      std::size_t index = (m_first + step) % m_pipes.size();
      if (m_pipes[index]->reading) {
        waited.push_back(m_pipes[index]->transfer.overlapped.hEvent);
        pipe_of.push_back(index);
      }
    }
    // Without a wake-up and with no read in flight, every pipe has ended, and the call reports
    // TimedOut even without a deadline.
    if (waited.empty())
      return {Result::Kind::TimedOut, 0, {}};
    DWORD signalled = ::WaitForMultipleObjects(static_cast<DWORD>(waited.size()), waited.data(), FALSE,
                                               wait_timeout(deadline));
    if (signalled == WAIT_TIMEOUT)
      return {Result::Kind::TimedOut, 0, {}};
    // A value outside the range of the waited handles, such as a failed wait, also ends the call
    // as Woken.
    if (signalled < WAIT_OBJECT_0 || signalled >= WAIT_OBJECT_0 + waited.size())
      return {Result::Kind::Woken, 0, {}};
    std::size_t position = signalled - WAIT_OBJECT_0;
    if (wake && position == 0)
      return {Result::Kind::Woken, 0, {}};
    // pipe_of lists pipe indices in waited order, shifted by one when the wake-up is first. With
    // the wake-up and pipes 2 and 0, position 2 gives pipe_of[1], which is pipe 0.
    std::size_t index = pipe_of[position - (wake ? 1 : 0)];
    Pipe& pipe = *m_pipes[index];
    // Cleared before the result is read, so the next call starts a fresh read on this pipe, which
    // overwrites the buffer the returned view points into.
    pipe.reading = false;
    m_first = index + 1;
    DWORD count = 0;
    // A failed completion, such as a broken pipe once the writer closes, ends the pipe.
    if (!::GetOverlappedResult(pipe.handle, &pipe.transfer.overlapped, &count, FALSE)) {
      pipe.ended = true;
      return {Result::Kind::Ended, index, {}};
    }
    // A writer may write nothing; that ends nothing.
    if (count > 0)
      return {Result::Kind::Data, index, std::string_view(pipe.buffer.data(), count)};
  }
}

// written counts the bytes the pipe accepted, even when the call stops early; the caller can
// resume from there.
WriteOutcome write_to_pipe(PipeHandle pipe, std::string_view data,
                           std::optional<PipeClock::time_point> deadline, const WakeUp* wake_up,
                           std::size_t& written) {
  written = 0;
  if (pipe == no_pipe)
    return WriteOutcome::Broken;
  HANDLE handle = native(pipe);
  HANDLE wake = wake_up && wake_up->waitable() != -1 ? native(wake_up->waitable()) : nullptr;
  Transfer transfer;
  if (!transfer.overlapped.hEvent)
    return WriteOutcome::Broken;
  while (written < data.size()) {
    if (wake && ::WaitForSingleObject(wake, 0) == WAIT_OBJECT_0)
      return WriteOutcome::Woken;
    transfer.restart();
    // Chunks are capped at 1 MiB, so 3.5 MiB goes out in four writes, and a timeout or wake-up is
    // noticed between chunks.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - written, 1 << 20));
    if (!::WriteFile(handle, data.data() + written, chunk, nullptr, &transfer.overlapped) &&
        ::GetLastError() != ERROR_IO_PENDING)
      return WriteOutcome::Broken;
    // The transfer's event comes first, so it wins when both are signalled; without a wake-up the
    // count of 1 leaves the null slot unread.
    std::array<HANDLE, 2> waited{transfer.overlapped.hEvent, wake};
    DWORD signalled = ::WaitForMultipleObjects(wake ? 2 : 1, waited.data(), FALSE, wait_timeout(deadline));
    // Anything but the transfer's own event (a timeout, the wake-up or a failed wait) cancels the
    // write; only a timeout reports TimedOut.
    if (signalled != WAIT_OBJECT_0) {
      // Part of the chunk may have gone through before the cancel took hold.
      written += cancel(handle, transfer);
      return signalled == WAIT_TIMEOUT ? WriteOutcome::TimedOut : WriteOutcome::Woken;
    }
    DWORD count = 0;
    if (!::GetOverlappedResult(handle, &transfer.overlapped, &count, FALSE))
      return WriteOutcome::Broken;
    written += count;
  }
  return WriteOutcome::Written;
}

} // namespace kavri::common
