#include "features/runner/run_supervisor.h"

#include "features/runner/output_coalescer.h"
#include "features/runner/utf8_chunks.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

namespace kavri::runner {
namespace {

using Clock = std::chrono::steady_clock;

enum class Ending { ProgramEnded, StopRequested, WallTimePassed, OutputLimitPassed };

struct OutputPipe {
  int fd = -1;
  OutputStream stream = OutputStream::Stdout;
  Utf8ChunkAssembler assembler;
};

// Reads what one pipe holds; false at its end.
bool read_into(OutputPipe& pipe, OutputCoalescer& output, std::size_t& total_bytes) {
  std::array<char, 8192> buffer{};
  ssize_t count = ::read(pipe.fd, buffer.data(), buffer.size());
  if (count < 0 && (errno == EINTR || errno == EAGAIN))
    return true;
  if (count <= 0)
    return false;
  total_bytes += static_cast<std::size_t>(count);
  output.add(pipe.stream,
             pipe.assembler.take_complete(std::string_view(buffer.data(), static_cast<size_t>(count))),
             Clock::now());
  return true;
}

void drain_without_waiting(OutputPipe& pipe, OutputCoalescer& output, std::size_t& total_bytes,
                           std::size_t limit) {
  if (pipe.fd < 0)
    return;
  ::fcntl(pipe.fd, F_SETFL, ::fcntl(pipe.fd, F_GETFL) | O_NONBLOCK);
  while (total_bytes < limit) {
    std::array<char, 8192> buffer{};
    ssize_t count = ::read(pipe.fd, buffer.data(), buffer.size());
    if (count <= 0)
      break;
    total_bytes += static_cast<std::size_t>(count);
    output.add(pipe.stream,
               pipe.assembler.take_complete(std::string_view(buffer.data(), static_cast<size_t>(count))),
               Clock::now());
  }
}

// How long poll may wait: until the wall time passes, or until waiting output is due.
int poll_timeout(Clock::time_point deadline, const OutputCoalescer& output) {
  auto until = deadline;
  if (auto due = output.due_at(); due && *due < until)
    until = *due;
  auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return static_cast<int>(std::max<long long>(milliseconds, 0));
}

Ending follow_output(std::array<OutputPipe, 2>& pipes, OutputCoalescer& output, int stop_signal_fd,
                     Clock::time_point deadline, std::size_t output_limit, std::size_t& total_bytes) {
  std::array<pollfd, 3> watched{pollfd{pipes[0].fd, POLLIN, 0}, pollfd{pipes[1].fd, POLLIN, 0},
                                pollfd{stop_signal_fd, POLLIN, 0}};
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (Clock::now() >= deadline)
      return Ending::WallTimePassed;
    int ready = ::poll(watched.data(), watched.size(), poll_timeout(deadline, output));
    output.send_if_due(Clock::now());
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0)
      return Ending::ProgramEnded;
    if (watched[2].revents != 0)
      return Ending::StopRequested;
    for (std::size_t index = 0; index < pipes.size(); ++index) {
      if (watched[index].fd < 0 || watched[index].revents == 0)
        continue;
      if (!read_into(pipes[index], output, total_bytes)) {
        watched[index].fd = -1;
        --open_pipes;
      }
    }
    if (total_bytes > output_limit)
      return Ending::OutputLimitPassed;
  }
  return Ending::ProgramEnded;
}

std::string ending_note(Ending ending, const SandboxLimits& limits) {
  switch (ending) {
  case Ending::WallTimePassed:
    return "\nStopped: the run passed its time limit of " + std::to_string(limits.wall_time.count()) +
           " s.\n";
  case Ending::OutputLimitPassed:
    return "\nStopped: the output passed its limit of " + std::to_string(limits.output_bytes / 1024) +
           " KiB.\n";
  case Ending::ProgramEnded:
  case Ending::StopRequested:
    break;
  }
  return {};
}

} // namespace

void supervise_run(common::ChildProcess child, std::string code, CodeRun& run,
                   const SupervisionTarget& target, const SandboxLimits& limits) {
  auto started = Clock::now();
  // A separate writer, so a program that prints before it has read all its
  // input cannot deadlock against us.
  std::thread writer([&child, code = std::move(code)] {
    child.write_to_stdin(code);
    child.close_stdin();
  });

  std::array<OutputPipe, 2> pipes{OutputPipe{child.stdout_fd(), OutputStream::Stdout, {}},
                                  OutputPipe{child.stderr_fd(), OutputStream::Stderr, {}}};
  std::size_t total_bytes = 0;
  OutputCoalescer output(run);
  Ending ending = follow_output(pipes, output, target.stop_signal_fd, started + limits.wall_time,
                                limits.output_bytes, total_bytes);
  if (ending != Ending::ProgramEnded)
    target.kill_sandbox(child);
  int exit_code = child.wait_for_exit();
  writer.join();
  if (ending != Ending::ProgramEnded) {
    for (OutputPipe& pipe : pipes)
      drain_without_waiting(pipe, output, total_bytes, limits.output_bytes);
  }
  // A program cut off mid-character leaves half a character: dropped, not shown as garbage.
  if (ending == Ending::ProgramEnded) {
    for (OutputPipe& pipe : pipes)
      output.add(pipe.stream, pipe.assembler.take_rest(), Clock::now());
  }
  output.send();
  run.add_output(OutputStream::Stderr, ending_note(ending, limits));
  run.finish(exit_code, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started));
}

} // namespace kavri::runner
