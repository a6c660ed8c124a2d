#include "common/pipe_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>

namespace kavri::common {
namespace {

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// Milliseconds for poll: -1 without a deadline, 0 once it has passed.
int poll_timeout(std::optional<PipeClock::time_point> deadline) {
  if (!deadline)
    return -1;
  auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(*deadline - PipeClock::now()).count();
  return static_cast<int>(std::clamp<long long>(milliseconds, 0, 24LL * 60 * 60 * 1000));
}

// A reader that closes its end early would otherwise end the whole backend
// with SIGPIPE on our next write.
void ignore_broken_pipes_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

} // namespace

PipeHandle duplicate_pipe(PipeHandle pipe) {
  if (pipe < 0)
    return no_pipe;
  int copy = ::fcntl(descriptor(pipe), F_DUPFD_CLOEXEC, 0);
  if (copy < 0)
    return no_pipe;
  ::fcntl(copy, F_SETFL, ::fcntl(copy, F_GETFL) | O_NONBLOCK);
  return copy;
}

void close_pipe(PipeHandle& pipe) {
  if (pipe >= 0)
    ::close(descriptor(pipe));
  pipe = no_pipe;
}

// Without its pipe a wake-up can never be raised: waits then only end by
// themselves, as they would without one.
WakeUp::WakeUp() {
  std::array<int, 2> ends{-1, -1};
  if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) == 0) {
    m_waitable = ends[0];
    m_raiser = ends[1];
  }
}

WakeUp::~WakeUp() {
  close_pipe(m_waitable);
  close_pipe(m_raiser);
}

// The byte is never read, so the pipe stays readable: raised for good.
void WakeUp::raise() {
  if (m_raiser < 0)
    return;
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = ::write(descriptor(m_raiser), &byte, 1);
}

struct PipeReader::Pipe {
  int fd = -1;
  bool ended = false;
  std::array<char, 64 * 1024> buffer{};
};

PipeReader::PipeReader(std::vector<PipeHandle> pipes, const WakeUp* wake_up) : m_wake_up(wake_up) {
  for (PipeHandle handle : pipes) {
    auto pipe = std::make_unique<Pipe>();
    pipe->fd = descriptor(handle);
    pipe->ended = handle < 0;
    m_pipes.push_back(std::move(pipe));
  }
}

PipeReader::~PipeReader() = default;

bool PipeReader::all_ended() const {
  return std::all_of(m_pipes.begin(), m_pipes.end(), [](const auto& pipe) { return pipe->ended; });
}

PipeReader::Result PipeReader::next(std::optional<PipeClock::time_point> deadline) {
  while (true) {
    std::vector<pollfd> watched;
    watched.push_back(pollfd{m_wake_up ? descriptor(m_wake_up->waitable()) : -1, POLLIN, 0});
    for (const auto& pipe : m_pipes)
      watched.push_back(pollfd{pipe->ended ? -1 : pipe->fd, POLLIN, 0});
    int ready = ::poll(watched.data(), watched.size(), poll_timeout(deadline));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0) {
      // Nothing more can be waited for: as good as the end of every pipe.
      for (std::size_t index = 0; index < m_pipes.size(); ++index) {
        if (!m_pipes[index]->ended) {
          m_pipes[index]->ended = true;
          return {Result::Kind::Ended, index, {}};
        }
      }
      return {Result::Kind::TimedOut, 0, {}};
    }
    if (ready == 0)
      return {Result::Kind::TimedOut, 0, {}};
    if (watched[0].revents != 0)
      return {Result::Kind::Woken, 0, {}};
    for (std::size_t step = 0; step < m_pipes.size(); ++step) {
      std::size_t index = (m_first + step) % m_pipes.size();
      Pipe& pipe = *m_pipes[index];
      if (pipe.ended || watched[index + 1].revents == 0)
        continue;
      ssize_t count = ::read(pipe.fd, pipe.buffer.data(), pipe.buffer.size());
      if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        continue;
      m_first = index + 1;
      if (count <= 0) {
        pipe.ended = true;
        return {Result::Kind::Ended, index, {}};
      }
      return {Result::Kind::Data, index,
              std::string_view(pipe.buffer.data(), static_cast<std::size_t>(count))};
    }
  }
}

WriteOutcome write_to_pipe(PipeHandle pipe, std::string_view data,
                           std::optional<PipeClock::time_point> deadline, const WakeUp* wake_up,
                           std::size_t& written) {
  written = 0;
  if (pipe < 0)
    return WriteOutcome::Broken;
  ignore_broken_pipes_once();
  while (written < data.size()) {
    ssize_t count = ::write(descriptor(pipe), data.data() + written, data.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
      return WriteOutcome::Broken;
    // A pipe that does not block is full: wait until it takes more.
    std::array<pollfd, 2> watched{pollfd{descriptor(pipe), POLLOUT, 0},
                                  pollfd{wake_up ? descriptor(wake_up->waitable()) : -1, POLLIN, 0}};
    int ready = ::poll(watched.data(), watched.size(), poll_timeout(deadline));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0 || watched[1].revents != 0)
      return WriteOutcome::Woken;
    if (ready == 0)
      return WriteOutcome::TimedOut;
  }
  return WriteOutcome::Written;
}

} // namespace kavri::common
