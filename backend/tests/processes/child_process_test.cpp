#include "common/child_process.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kavri::common;

namespace {

const std::string stand_in = KAVRI_PROCESS_STAND_IN;

ChildProcess start_or_throw(const std::vector<std::string>& argv, StandardInput input) {
  auto started = start_process(argv, input);
  if (auto* message = std::get_if<std::string>(&started))
    throw std::runtime_error(*message);
  return std::move(std::get<ChildProcess>(started));
}

std::string from_hex(const std::string& line) {
  std::string text;
  for (std::size_t index = 0; index + 1 < line.size(); index += 2)
    text += static_cast<char>(std::stoi(line.substr(index, 2), nullptr, 16));
  return text;
}

// Reads a pipe until `wanted` has arrived (or the pipe ended).
std::string read_until(PipeReader& reader, const std::string& wanted) {
  std::string text;
  while (text.find(wanted) == std::string::npos && !reader.all_ended()) {
    auto result = reader.next(std::nullopt);
    if (result.kind == PipeReader::Result::Kind::Data)
      text.append(result.data);
  }
  return text;
}

} // namespace

TEST(ChildProcess, PassesEveryArgumentThroughUnchanged) {
  const std::vector<std::string> arguments{
      "plain",  "",       "two words", "tab\there",       "say \"hi\"", "C:\\folder\\", "C:\\my folder\\",
      "a\\\"b", "\\\\\"", "ünïcode ✓", "$HOME; rm -rf /", "%PATH%",     "&|<>^"};
  std::vector<std::string> argv{stand_in, "arguments"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto captured = run_and_capture(argv, std::chrono::seconds(60));
  ASSERT_TRUE(std::holds_alternative<CapturedOutput>(captured)) << std::get<std::string>(captured);
  const auto& output = std::get<CapturedOutput>(captured);
  ASSERT_EQ(output.exit_code, 0) << output.standard_error;
  std::vector<std::string> arrived;
  std::size_t start = 0;
  for (std::size_t end; (end = output.standard_output.find('\n', start)) != std::string::npos;
       start = end + 1)
    arrived.push_back(from_hex(output.standard_output.substr(start, end - start)));
  EXPECT_EQ(arrived, arguments);
}

TEST(ChildProcess, CapturesBothStreamsAndTheExitCode) {
  struct Case {
    std::vector<std::string> argv;
    int exit_code;
    std::string standard_output;
    std::string standard_error;
  };
  const Case cases[] = {
      {{stand_in, "exit", "0"}, 0, "out", "err"},
      {{stand_in, "exit", "3"}, 3, "out", "err"},
      {{stand_in, "no-such-mode"}, 2, "", "process-stand-in: unknown mode\n"},
  };
  for (const auto& test : cases) {
    auto captured = run_and_capture(test.argv, std::chrono::seconds(60));
    ASSERT_TRUE(std::holds_alternative<CapturedOutput>(captured)) << std::get<std::string>(captured);
    const auto& output = std::get<CapturedOutput>(captured);
    EXPECT_FALSE(output.timed_out);
    EXPECT_EQ(output.exit_code, test.exit_code) << test.argv[1];
    EXPECT_EQ(output.standard_output, test.standard_output) << test.argv[1];
    EXPECT_EQ(output.standard_error, test.standard_error) << test.argv[1];
  }
}

TEST(ChildProcess, ReadsBothStreamsAtOnceSoAFloodNeverDeadlocks) {
  constexpr std::size_t bytes = 4 * 1024 * 1024;
  auto captured = run_and_capture({stand_in, "flood", std::to_string(bytes)}, std::chrono::seconds(120));
  ASSERT_TRUE(std::holds_alternative<CapturedOutput>(captured)) << std::get<std::string>(captured);
  const auto& output = std::get<CapturedOutput>(captured);
  EXPECT_FALSE(output.timed_out);
  EXPECT_EQ(output.exit_code, 0);
  EXPECT_EQ(output.standard_output.size(), bytes);
  EXPECT_EQ(output.standard_error.size(), bytes);
}

TEST(ChildProcess, KillsWhatOutlivesItsTimeout) {
  auto captured = run_and_capture({stand_in, "hang"}, std::chrono::seconds(2));
  ASSERT_TRUE(std::holds_alternative<CapturedOutput>(captured)) << std::get<std::string>(captured);
  const auto& output = std::get<CapturedOutput>(captured);
  EXPECT_TRUE(output.timed_out);
  EXPECT_EQ(output.exit_code, 137);
}

TEST(ChildProcess, SaysWhichProgramIsMissing) {
  auto started = start_process({"kavri-no-such-program"}, StandardInput::Empty);
  ASSERT_TRUE(std::holds_alternative<std::string>(started));
  EXPECT_EQ(std::get<std::string>(started).rfind("kavri-no-such-program: ", 0), 0u)
      << std::get<std::string>(started);
  EXPECT_EQ(find_on_path("kavri-no-such-program"), std::nullopt);
  EXPECT_EQ(find_on_path(""), std::nullopt);
  EXPECT_TRUE(std::holds_alternative<std::string>(start_process({}, StandardInput::Empty)));
}

TEST(ChildProcess, EchoesALargeInputWhileItsOutputIsRead) {
  auto child = start_or_throw({stand_in, "echo"}, StandardInput::Pipe);
  std::string input;
  while (input.size() < 2 * 1024 * 1024)
    input += "line " + std::to_string(input.size()) + " ✓\n";
  bool written = false;
  std::thread writer([&] {
    written = child.write_to_stdin(input);
    child.close_stdin();
  });
  std::string output;
  std::string errors;
  {
    PipeReader reader({child.stdout_pipe(), child.stderr_pipe()});
    while (!reader.all_ended()) {
      auto result = reader.next(std::nullopt);
      if (result.kind == PipeReader::Result::Kind::Data)
        (result.pipe == 0 ? output : errors).append(result.data);
    }
  }
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(output.size(), input.size());
  EXPECT_TRUE(output == input) << "the echo differs from the input";
  EXPECT_EQ(errors, "done");
  EXPECT_EQ(child.wait_for_exit(), 0);
}

TEST(PipeReader, WaitsUntilTheDeadlineOrTheWakeUpAndSeesTheEndOfAKilledProgram) {
  auto child = start_or_throw({stand_in, "hang"}, StandardInput::Pipe);
  WakeUp wake_up;
  PipeReader reader({child.stdout_pipe(), child.stderr_pipe()}, &wake_up);
  EXPECT_NE(read_until(reader, "started").find("started"), std::string::npos);

  auto deadline = PipeClock::now() + std::chrono::milliseconds(300);
  EXPECT_EQ(reader.next(deadline).kind, PipeReader::Result::Kind::TimedOut);
  EXPECT_GE(PipeClock::now(), deadline);

  std::thread raiser([&] { wake_up.raise(); });
  EXPECT_EQ(reader.next(std::nullopt).kind, PipeReader::Result::Kind::Woken);
  raiser.join();
  EXPECT_EQ(reader.next(std::nullopt).kind, PipeReader::Result::Kind::Woken) << "a wake-up stays raised";

  reader.ignore_wake_up();
  child.kill();
  while (!reader.all_ended())
    EXPECT_NE(reader.next(std::nullopt).kind, PipeReader::Result::Kind::Woken);
  EXPECT_EQ(child.wait_for_exit(), 137);
}

TEST(PipeReader, WritesGiveUpAtTheDeadlineOrTheWakeUpWhenNobodyReads) {
  auto child = start_or_throw({stand_in, "hang"}, StandardInput::Pipe);
  // The copy a writer with deadlines works on, as the stdio transport does.
  PipeHandle input = duplicate_pipe(child.stdin_pipe());
  child.close_stdin();
  const std::string data(8 * 1024 * 1024, 'x');
  std::size_t written = 0;
  EXPECT_EQ(write_to_pipe(input, data, PipeClock::now() + std::chrono::milliseconds(300), nullptr, written),
            WriteOutcome::TimedOut);
  EXPECT_LT(written, data.size());

  WakeUp wake_up;
  wake_up.raise();
  EXPECT_EQ(write_to_pipe(input, data, std::nullopt, &wake_up, written), WriteOutcome::Woken);

  child.kill();
  EXPECT_EQ(child.wait_for_exit(), 137);
  EXPECT_EQ(write_to_pipe(input, "late", std::nullopt, nullptr, written), WriteOutcome::Broken);
  close_pipe(input);
}
