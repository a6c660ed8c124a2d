#include "features/runner/code_runner.h"
#include "runner/run_events.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace kavri::runner;

// The runner against a stand-in Docker CLI (a shell script).

namespace {

const std::filesystem::path stand_in_folder = std::filesystem::path(__FILE__).parent_path() / "stand-in";

// Puts the stand-in docker first on PATH (or an empty folder, for "no CLI") and
// gives every test its own log folder.
class RunnerTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    m_log_folder = std::filesystem::temp_directory_path() /
                   ("kavri-runner-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_log_folder);
    std::filesystem::create_directories(m_log_folder);
    ::setenv("KAVRI_STAND_IN_LOG", m_log_folder.c_str(), 1);
    ::setenv("KAVRI_STAND_IN_ENGINE", "up", 1);
    use_path(stand_in_folder.string() + ":" + m_saved_path);
  }

  void TearDown() override {
    use_path(m_saved_path);
    std::filesystem::remove_all(m_log_folder);
  }

  static void use_path(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }

  std::string read_log(const std::string& name) const {
    std::ifstream stream(m_log_folder / name);
    return {std::istreambuf_iterator<char>(stream), {}};
  }

  static std::string output_of(const std::vector<nlohmann::json>& events, const std::string& stream) {
    std::string text;
    for (const auto& event : events) {
      if (event["type"] == "output" && event["stream"] == stream)
        text += event["chunk"].get<std::string>();
    }
    return text;
  }

  std::string m_saved_path;
  std::filesystem::path m_log_folder;
};

std::shared_ptr<CodeRun> start_or_fail(CodeRunner& runner, const std::string& language,
                                       const std::string& code) {
  auto sandbox = find_sandbox_language(language);
  EXPECT_TRUE(sandbox.has_value()) << language;
  auto started = runner.start(*sandbox, code);
  if (auto* message = std::get_if<std::string>(&started)) {
    ADD_FAILURE() << *message;
    return nullptr;
  }
  return std::get<std::shared_ptr<CodeRun>>(started);
}

} // namespace

TEST_F(RunnerTest, ReportsAMissingCliAndAnEngineThatDoesNotAnswer) {
  std::filesystem::path empty_folder = m_log_folder / "empty-bin";
  std::filesystem::create_directories(empty_folder);
  use_path(empty_folder.string());
  // Docker's own reasons, without bubblewrap standing in.
  RunnerSettings docker_only;
  docker_only.bubblewrap_program = "/nonexistent/bwrap";
  CodeRunner runner(docker_only);
  auto missing = runner.availability();
  EXPECT_FALSE(missing.available);
  EXPECT_NE(missing.reason.find("not found"), std::string::npos) << missing.reason;

  use_path(stand_in_folder.string() + ":" + m_saved_path);
  ::setenv("KAVRI_STAND_IN_ENGINE", "down", 1);
  auto down = runner.availability();
  EXPECT_FALSE(down.available);
  EXPECT_NE(down.reason.find("Cannot connect to the Docker daemon"), std::string::npos) << down.reason;

  ::setenv("KAVRI_STAND_IN_ENGINE", "up", 1);
  EXPECT_TRUE(runner.availability().available);
}

TEST_F(RunnerTest, StreamsOutputOfBothStreamsAndEndsWithOneExitEvent) {
  CodeRunner runner(RunnerSettings{});
  std::string code = "print('héllo') # STAND_IN_STDERR STAND_IN_EXIT=3";
  auto run = start_or_fail(runner, "py", code);
  ASSERT_TRUE(run);
  auto events = events_until_exit(*run, std::chrono::seconds(30));

  EXPECT_EQ(output_of(events, "stdout"), code);
  EXPECT_EQ(output_of(events, "stderr"), "to stderr\n");
  ASSERT_FALSE(events.empty());
  const auto& exit = events.back();
  EXPECT_EQ(exit["type"], "exit");
  EXPECT_EQ(exit["code"], 3);
  EXPECT_EQ(exit["payload"]["code"], 3);
  EXPECT_GE(exit["duration_ms"].get<long long>(), 0);
  EXPECT_EQ(
      std::count_if(events.begin(), events.end(), [](const auto& event) { return event["type"] == "exit"; }),
      1);

  std::string arguments = read_log("run-arguments");
  EXPECT_EQ(arguments.find("print("), std::string::npos) << "code must travel on standard input only";
  EXPECT_NE(arguments.find("python:3.12-slim"), std::string::npos);
}

TEST_F(RunnerTest, StopKillsTheContainerAndEndsTheStream) {
  CodeRunner runner(RunnerSettings{});
  auto run = start_or_fail(runner, "bash", "STAND_IN_HANG");
  ASSERT_TRUE(run);
  std::vector<nlohmann::json> events;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (output_of(events, "stdout").find("started") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    auto batch = run->events().events_from(events.size(), std::chrono::seconds(1));
    events.insert(events.end(), batch.events.begin(), batch.events.end());
  }
  ASSERT_NE(output_of(events, "stdout").find("started"), std::string::npos);
  EXPECT_FALSE(run->finished());

  EXPECT_EQ(runner.stop(run->run_id()), CodeRunner::StopResult::Stopping);
  auto all = events_until_exit(*run, std::chrono::seconds(30));
  EXPECT_EQ(all.back()["type"], "exit");
  EXPECT_EQ(all.back()["code"], 137);
  EXPECT_EQ(read_log("killed"), "kavri-" + run->run_id() + "\n");
  EXPECT_EQ(runner.stop(run->run_id()), CodeRunner::StopResult::AlreadyFinished);
  EXPECT_EQ(runner.stop("run-unknown"), CodeRunner::StopResult::UnknownRun);
}

TEST_F(RunnerTest, WallTimeLimitStopsARunawayProgram) {
  RunnerSettings settings;
  settings.limits.wall_time = std::chrono::seconds(1);
  CodeRunner runner(settings);
  auto run = start_or_fail(runner, "python", "STAND_IN_HANG");
  ASSERT_TRUE(run);
  auto events = events_until_exit(*run, std::chrono::seconds(30));
  EXPECT_EQ(events.back()["code"], 137);
  EXPECT_NE(output_of(events, "stderr").find("time limit of 1 s"), std::string::npos);
}

TEST_F(RunnerTest, OutputLimitStopsAFloodAndKeepsCharactersWhole) {
  RunnerSettings settings;
  settings.limits.output_bytes = 4096;
  CodeRunner runner(settings);
  // The stand-in echoes the code, so a long code is a long output.
  std::string code;
  while (code.size() < 64 * 1024)
    code += "ü€😀 STAND_IN_HANG ";
  auto run = start_or_fail(runner, "python", code);
  ASSERT_TRUE(run);
  auto events = events_until_exit(*run, std::chrono::seconds(30));
  std::string stdout_text = output_of(events, "stdout");
  EXPECT_LT(stdout_text.size(), code.size());
  EXPECT_EQ(stdout_text.find("\xEF\xBF\xBD"), std::string::npos) << "a character was cut in two";
  EXPECT_NE(output_of(events, "stderr").find("output passed its limit"), std::string::npos);
}

TEST_F(RunnerTest, FinishedRunsAreDroppedOldestFirstPastTheBytesKept) {
  RunnerSettings settings;
  settings.finished_runs_kept = {32, 24 * 1024};
  CodeRunner runner(settings);
  // The stand-in echoes the code: each run's output is about 16 KiB.
  const std::string code = "print(1) " + std::string(16 * 1024, 'x');
  std::vector<std::shared_ptr<CodeRun>> runs;
  for (int count = 0; count < 3; ++count) {
    runs.push_back(start_or_fail(runner, "python", code));
    ASSERT_TRUE(runs.back());
    events_until_exit(*runs.back(), std::chrono::seconds(30));
  }
  // Dropped when a run ends, without waiting for the next to start.
  EXPECT_TRUE(kavri::test_support::wait_until([&] {
    return !runner.find(runs[0]->run_id()) && !runner.find(runs[1]->run_id());
  })) << "finished runs kept "
      << runs[0]->events().kept_bytes() * 3 << " bytes";
  EXPECT_TRUE(runner.find(runs[2]->run_id())) << "the newest finished run stays";
}
