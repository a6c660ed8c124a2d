/*
 * Tests start_backend and stop_backend against the fake sidecar from SidecarFixture. The tests
 * check the recorded launch command, working folder and environment, and reuse of a running
 * sidecar. They cover stop and crash handling, retries after early exits, and the flags that
 * refuse a launch or change it. The fixture's launcher keeps every command and counts
 * terminations. record_for reads what the fake sidecar wrote for a published runtime. The
 * destructor stops whatever a test left running.
 */
#include "fixtures/sidecar_fixture.h"
#include "supervisor/sidecar_location.h"

#include <gmock/gmock.h>
#include <regex>
#include <set>

namespace kavri::testing {
namespace {

using ::testing::HasSubstr;

class SupervisorTest : public SidecarFixture {
protected:
  // The result is ignored because the test may already have stopped the backend, and a second stop
  // also succeeds.
  ~SupervisorTest() override { (void)stop_backend(state); }

  BackendRuntime start_successfully() {
    auto started = start_backend(platform(), state);
    EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
    auto runtime = published_runtime();
    EXPECT_TRUE(runtime.has_value());
    // Returns an empty BackendRuntime when nothing was published, so callers carry on after the
    // EXPECT failures instead of crashing.
    return runtime.value_or(BackendRuntime{});
  }
};

TEST_F(SupervisorTest, LaunchesTheSidecarWithItsArgumentsFoldersAndEnvironment) {
  const auto runtime = start_successfully();
  EXPECT_EQ(runtime.host, "127.0.0.1");
  EXPECT_GT(runtime.port, 0);
  // The token is the process id followed by a decimal number without leading zeros, as
  // unsigned_128_to_decimal writes it.
  EXPECT_TRUE(std::regex_match(runtime.token,
                               std::regex("kavri-" + std::to_string(this_process_id()) + "-(0|[1-9][0-9]*)")))
      << runtime.token;

  const auto record = record_for(runtime);
  ASSERT_FALSE(record.is_null());
  const auto port_text = std::to_string(runtime.port);
  // The sidecar gets only host and port flags, and the port is the one the supervisor chose.
  EXPECT_EQ(record["argv"], nlohmann::json::array({(resources() / "backend" / sidecar_file_name).string(),
                                                   "--host", "127.0.0.1", "--port", port_text}));
  const auto root = expected_data_root();
  EXPECT_EQ(record["cwd"], root.string());
  // The langgraph folder is created before launch. The logs folder appears only when packaged logs
  // are enabled.
  EXPECT_TRUE(std::filesystem::is_directory(root / "langgraph"));
  EXPECT_FALSE(std::filesystem::exists(root / "logs"));

  const auto& environment = record["environment"];
  const std::vector<std::pair<std::string, std::string>> expected{
      {"KAVRI_API_HOST", "127.0.0.1"},
      {"KAVRI_API_PORT", port_text},
      {"KAVRI_INSTANCE_TOKEN", runtime.token},
      {"KAVRI_PROJECT_ROOT", resources().string()},
      {"KAVRI_PROMPT_DIR", (resources() / "prompts").string()},
      {"KAVRI_DATA_DIR", root.string()},
      {"MEM0_DIR", (root / "mem0").string()},
      {"QDRANT_PATH", (root / "qdrant").string()},
      {"LANGGRAPH_CHECKPOINT_DB", (root / "langgraph" / "checkpoints.sqlite").string()},
      {"WORLD_DB_PATH", (root / "world.sqlite").string()},
      {"BROWSER_STORAGE_DIR", (root / "browser_runs").string()},
      {"BENCHMARKS_DIR", (root / "benchmarks").string()},
      {"EVALS_DIR", (root / "evals").string()},
      {"PROPOSALS_DIR", (root / "profiles").string()},
      {"MEM0_HISTORY_DB", (root / "mem0_history.sqlite").string()},
  };
  for (const auto& [name, value] : expected)
    EXPECT_EQ(environment.value(name, "<unset>"), value) << name;
  // The rest of the shell's environment is inherited.
  EXPECT_EQ(environment.value("KAVRI_FAKE_SIDECAR_RECORD_DIR", ""), (folder() / "records").string());
}

TEST_F(SupervisorTest, StartingWhileTheSidecarRunsKeepsItsPortAndToken) {
  const auto first = start_successfully();
  const auto second = start_successfully();
  // The second start returns the same runtime and launches nothing, so launcher.commands keeps a
  // single entry.
  EXPECT_EQ(first, second);
  EXPECT_EQ(launcher.commands.size(), 1u);
}

TEST_F(SupervisorTest, StopTerminatesTheSidecarAndClearsTheRecord) {
  const auto runtime = start_successfully();
  const auto process_id = record_for(runtime)["pid"].get<std::int64_t>();

  ASSERT_TRUE(stop_backend(state).ok());
  // A live sidecar is ended through the launcher exactly once, and the published runtime is
  // cleared afterwards.
  EXPECT_EQ(launcher.terminations, 1);
  EXPECT_TRUE(process_is_gone(process_id));
  EXPECT_FALSE(published_runtime().has_value());
  // A second stop finds nothing and still succeeds.
  EXPECT_TRUE(stop_backend(state).ok());
}

TEST_F(SupervisorTest, ACrashedSidecarIsForgottenWithoutBeingTerminated) {
  const auto runtime = start_successfully();
  const auto process_id = record_for(runtime)["pid"].get<std::int64_t>();
  ASSERT_TRUE(kill_process(process_id));
  ASSERT_TRUE(wait_for_process_end(process_id));

  // A crash is noticed only at the next start or stop. Until then the old runtime stays published.
  EXPECT_EQ(published_runtime(), runtime) << "a crash alone changes nothing";
  const auto relaunched = start_successfully();
  EXPECT_NE(relaunched.token, runtime.token);
  // The dead process is relaunched with a new token, and the launcher never terminates it, since
  // it had already exited.
  EXPECT_EQ(launcher.terminations, 0);

  const auto second_id = record_for(relaunched)["pid"].get<std::int64_t>();
  ASSERT_TRUE(kill_process(second_id));
  ASSERT_TRUE(wait_for_process_end(second_id));
  EXPECT_TRUE(stop_backend(state).ok());
  EXPECT_EQ(launcher.terminations, 0);
  EXPECT_FALSE(published_runtime().has_value());
}

TEST_F(SupervisorTest, ASidecarThatAlwaysExitsFailsAfterFiveAttemptsWithTheLastPort) {
  if (starts_processes_slower_than_the_survival_wait())
    GTEST_SKIP() << "this system starts the fake sidecar more slowly than the survival wait";
  ScopedEnvironmentVariable mode("KAVRI_FAKE_SIDECAR_MODE", "exit");
  const auto started = start_backend(platform(), state);
  ASSERT_FALSE(started.ok());
  ASSERT_EQ(launcher.commands.size(), 5u);

  std::set<std::string> ports;
  std::set<std::string> tokens;
  // arguments.at(3) is the value after --port in the argv checked earlier. Each of the five
  // attempts must choose a new port and a new token.
  for (const auto& command : launcher.commands) {
    ports.insert(command.arguments.at(3));
    for (const auto& [name, value] : command.environment) {
      if (name == "KAVRI_INSTANCE_TOKEN")
        tokens.insert(value);
    }
  }
  EXPECT_EQ(ports.size(), 5u);
  EXPECT_EQ(tokens.size(), 5u);
  // The error names only the port of the last attempt.
  EXPECT_EQ(started.error(),
            "Kavri backend exited during startup on port " + launcher.commands.back().arguments.at(3) + ".");
  EXPECT_FALSE(published_runtime().has_value());
}

TEST_F(SupervisorTest, RefusesToStartWhenInsecureLocalhostIsRequested) {
  // Each accepted spelling is refused before any launch, so launcher.commands stays empty.
  for (const auto* value : {"TRUE", "On", "1", "yes"}) {
    ScopedEnvironmentVariable insecure("KAVRI_ALLOW_INSECURE_LOCALHOST", value);
    const auto started = start_backend(platform(), state);
    ASSERT_FALSE(started.ok()) << value;
    EXPECT_EQ(started.error(),
              "Kavri cannot start because KAVRI_ALLOW_INSECURE_LOCALHOST is enabled in this environment. "
              "Remove that override and launch Kavri again.");
  }
  EXPECT_TRUE(launcher.commands.empty());

  // A value with a leading space is not a request, so the start goes ahead.
  ScopedEnvironmentVariable ignored("KAVRI_ALLOW_INSECURE_LOCALHOST", " true");
  start_successfully();
}

TEST_F(SupervisorTest, AMissingSidecarIsReportedAndNothingIsRecorded) {
  remove_sidecar();
  const auto started = start_backend(platform(), state);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "Packaged Kavri backend sidecar was not found.");
  EXPECT_FALSE(published_runtime().has_value());
}

TEST_F(SupervisorTest, FindsTheSidecarInTheResourcesSubfolder) {
  std::filesystem::create_directories(resources() / "resources" / "backend");
  std::filesystem::rename(resources() / "backend" / sidecar_file_name,
                          resources() / "resources" / "backend" / sidecar_file_name);
  const auto runtime = start_successfully();
  // With the sidecar under resources/backend, the project root becomes that resources subfolder
  // instead of the resource directory itself.
  EXPECT_EQ(record_for(runtime)["environment"].value("KAVRI_PROJECT_ROOT", ""),
            (resources() / "resources").string());
}

TEST_F(SupervisorTest, PackagedLogsCatchBothStreamsOnlyWhenEnabled) {
  {
    // yes is not accepted by this flag, so no logs folder is created.
    ScopedEnvironmentVariable logs("KAVRI_ENABLE_PACKAGED_LOGS", "yes");
    start_successfully();
    EXPECT_FALSE(std::filesystem::exists(expected_data_root() / "logs"));
    ASSERT_TRUE(stop_backend(state).ok());
  }
  ScopedEnvironmentVariable logs("KAVRI_ENABLE_PACKAGED_LOGS", "True");
  start_successfully();
  const auto log = expected_data_root() / "logs" / "backend.log";
  // Standard error is polled because it may not be written yet when start returns. Standard output
  // is then found in the same file, so both streams go there.
  EXPECT_TRUE(wait_until(
      [&] { return read_text_file(log).find("fake sidecar standard error") != std::string::npos; }));
  EXPECT_THAT(read_text_file(log), HasSubstr("fake sidecar standard output"));
}

TEST_F(SupervisorTest, EveryAttemptTruncatesTheLog) {
  if (starts_processes_slower_than_the_survival_wait())
    GTEST_SKIP() << "this system starts the fake sidecar more slowly than the survival wait";
  ScopedEnvironmentVariable logs("KAVRI_ENABLE_PACKAGED_LOGS", "1");
  ScopedEnvironmentVariable mode("KAVRI_FAKE_SIDECAR_MODE", "exit");
  // Exactly one pair of lines remaining shows the log is truncated on each attempt, not appended.
  ASSERT_FALSE(start_backend(platform(), state).ok());
  // Each attempt writes two lines; only the last attempt's remain.
  EXPECT_EQ(read_text_file(expected_data_root() / "logs" / "backend.log"),
            "fake sidecar standard output\nfake sidecar standard error\n");
}

TEST_F(SupervisorTest, BrowsersPathIsPassedOnlyWhenItExists) {
  // Creates ms-playwright below the fake local folder, so only the LOCALAPPDATA case finds
  // browsers there.
  std::filesystem::create_directories(folder() / "local" / "ms-playwright");
  struct Case {
    const char* description;
    std::optional<std::string> own;
    std::optional<std::string> local_app_data;
    std::string expected;
  };
  const auto missing = (folder() / "missing").string();
  // An existing own path is passed as it is. A missing own path is also kept unless LOCALAPPDATA
  // holds ms-playwright, which then replaces it. With neither variable set, the sidecar sees it
  // unset.
  const std::vector<Case> cases{
      {"an existing own path", folder().string(), std::nullopt, folder().string()},
      {"a missing path is inherited unchanged", missing, std::nullopt, missing},
      {"the browsers below LOCALAPPDATA", missing, (folder() / "local").string(),
       (folder() / "local" / "ms-playwright").string()},
      {"nothing anywhere", std::nullopt, std::nullopt, "<unset>"},
  };
  for (const auto& test_case : cases) {
    ScopedEnvironmentVariable own("PLAYWRIGHT_BROWSERS_PATH", test_case.own);
    ScopedEnvironmentVariable local("LOCALAPPDATA", test_case.local_app_data);
    const auto runtime = start_successfully();
    EXPECT_EQ(record_for(runtime)["environment"].value("PLAYWRIGHT_BROWSERS_PATH", "<unset>"),
              test_case.expected)
        << test_case.description;
    // Stopping between cases makes the next start launch anew with the changed environment instead
    // of reusing the running sidecar.
    ASSERT_TRUE(stop_backend(state).ok());
  }
}

} // namespace
} // namespace kavri::testing
