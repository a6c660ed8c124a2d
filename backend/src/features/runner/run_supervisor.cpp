#include "features/runner/run_supervisor.h"

#include "features/runner/output_coalescer.h"
#include "features/runner/utf8_chunks.h"

#include <algorithm>
#include <array>
#include <thread>

namespace kavri::runner {
namespace {

using Clock = std::chrono::steady_clock;
using common::PipeReader;

enum class Ending { ProgramEnded, StopRequested, WallTimePassed, OutputLimitPassed };

struct OutputPipe {
  OutputStream stream = OutputStream::Stdout;
  Utf8ChunkAssembler assembler;
};

void take(OutputPipe& pipe, std::string_view data, OutputCoalescer& output, std::size_t& total_bytes) {
  total_bytes += data.size();
  output.add(pipe.stream, pipe.assembler.take_complete(data), Clock::now());
}

void drain_without_waiting(PipeReader& reader, std::array<OutputPipe, 2>& pipes, OutputCoalescer& output,
                           std::size_t& total_bytes, std::size_t limit) {
  reader.ignore_wake_up();
  while (total_bytes < limit && !reader.all_ended()) {
    auto result = reader.next(Clock::now());
    if (result.kind == PipeReader::Result::Kind::TimedOut)
      break;
    if (result.kind == PipeReader::Result::Kind::Data)
      take(pipes[result.pipe], result.data, output, total_bytes);
  }
}

Ending follow_output(PipeReader& reader, std::array<OutputPipe, 2>& pipes, OutputCoalescer& output,
                     Clock::time_point deadline, std::size_t output_limit, std::size_t& total_bytes) {
  while (!reader.all_ended()) {
    if (Clock::now() >= deadline)
      return Ending::WallTimePassed;
    // Wait until the wall time passes, or until waiting output is due.
    auto until = deadline;
    if (auto due = output.due_at(); due && *due < until)
      until = *due;
    auto result = reader.next(until);
    output.send_if_due(Clock::now());
    if (result.kind == PipeReader::Result::Kind::Woken)
      return Ending::StopRequested;
    if (result.kind == PipeReader::Result::Kind::Data)
      take(pipes[result.pipe], result.data, output, total_bytes);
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

  std::array<OutputPipe, 2> pipes{OutputPipe{OutputStream::Stdout, {}}, OutputPipe{OutputStream::Stderr, {}}};
  PipeReader reader({child.stdout_pipe(), child.stderr_pipe()}, target.stop_requested);
  std::size_t total_bytes = 0;
  OutputCoalescer output(run);
  Ending ending =
      follow_output(reader, pipes, output, started + limits.wall_time, limits.output_bytes, total_bytes);
  if (ending != Ending::ProgramEnded)
    target.kill_sandbox(child);
  int exit_code = child.wait_for_exit();
  writer.join();
  if (ending != Ending::ProgramEnded)
    drain_without_waiting(reader, pipes, output, total_bytes, limits.output_bytes);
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
