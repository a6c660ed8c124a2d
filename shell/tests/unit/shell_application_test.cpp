#include "app/shell_application.h"
#include "fixtures/sidecar_fixture.h"
#include "platform/fakes/fake_event_loop_timer.h"
#include "platform/fakes/fake_window_platform.h"

#include <gtest/gtest.h>

namespace kavri::testing {
namespace {

const std::string backend_runtime_message = R"({"name":"backend_runtime","args":{}})";

class ShellApplicationTest : public SidecarFixture {
protected:
  ShellApplicationTest() {
    // The platform has made the main window, and its page is loading, before set-up runs.
    (void)windows.create_window(WindowRequest{.label = "main"});
  }
  ~ShellApplicationTest() override { application.on_exit(ExitPhase::Final); }

  void begin_setup() {
    application.on_setup([&](const Outcome& outcome) { setup_outcomes.push_back(outcome); });
  }

  // Runs the survival check of the attempt that was started last; with the
  // fake sidecar told to exit, only once it has.
  void run_survival_check() {
    ASSERT_TRUE(timer.has_pending());
    ASSERT_EQ(timer.next_delay(), launch_survival_wait);
    if (std::getenv("KAVRI_FAKE_SIDECAR_MODE")) {
      ASSERT_TRUE(wait_for_process_end(latest_sidecar_id()));
    }
    timer.run_next();
  }

  std::int64_t latest_sidecar_id() {
    for (const auto& [name, value] : launcher.commands.back().environment) {
      if (name == "KAVRI_INSTANCE_TOKEN")
        return record_for(BackendRuntime{"127.0.0.1", 0, value})["pid"].get<std::int64_t>();
    }
    return -1;
  }

  std::vector<std::string> answers_to(std::string_view label, std::string_view message) {
    application.on_command_message(label, message, [&](std::string answer) { answers.push_back(answer); });
    return answers;
  }

  std::string expected_runtime_answer() {
    const auto runtime = published_runtime(application.backend_state()).value();
    return R"({"ok":true,"value":{"host":"127.0.0.1","port":)" + std::to_string(runtime.port) +
           R"(,"token":")" + runtime.token + R"("}})";
  }

  std::vector<Outcome> setup_outcomes;
  std::vector<std::string> answers;
  FakeWindowPlatform windows;
  FakeEventLoopTimer timer;
  ShellApplication application{platform(), windows, timer};
};

TEST_F(ShellApplicationTest, TheMainWindowWaitsForTheSidecarToBeKeptThenForItsPageOrHalfASecond) {
  struct Case {
    const char* description;
    bool page_loaded_during_the_check;
  };
  for (const auto& test_case : {Case{"page loaded first", true}, Case{"sidecar kept first", false}}) {
    SCOPED_TRACE(test_case.description);
    FakeWindowPlatform case_windows;
    FakeEventLoopTimer case_timer;
    ShellApplication case_application{platform(), case_windows, case_timer};
    std::vector<Outcome> outcomes;
    case_application.on_setup([&](const Outcome& outcome) { outcomes.push_back(outcome); });
    ASSERT_TRUE(outcomes.empty()) << "the survival check waits on the timer, not on this thread";
    ASSERT_TRUE(case_timer.has_pending());
    EXPECT_EQ(case_timer.next_delay(), launch_survival_wait);
    EXPECT_FALSE(published_runtime(case_application.backend_state()).has_value());

    if (test_case.page_loaded_during_the_check)
      case_application.on_page_load("main", LoadEvent::Finished);
    EXPECT_TRUE(case_windows.brought_forward_labels().empty());

    case_timer.run_next();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes.front().ok());
    EXPECT_TRUE(published_runtime(case_application.backend_state()).has_value());
    const auto shown_at_once =
        std::vector<std::string>(test_case.page_loaded_during_the_check ? 1 : 0, "main");
    EXPECT_EQ(case_windows.brought_forward_labels(), shown_at_once);

    // And the half second after the launch, whatever the page has done by then.
    ASSERT_TRUE(case_timer.has_pending());
    EXPECT_EQ(case_timer.next_delay(), show_delay_after_launch);
    case_timer.run_next();
    EXPECT_EQ(case_windows.brought_forward_labels().back(), "main");
    case_application.on_exit(ExitPhase::Final);
  }
}

TEST_F(ShellApplicationTest, ABackendRuntimeRequestDuringTheCheckGetsTheKeptSidecarsRecord) {
  begin_setup();
  EXPECT_TRUE(answers_to("main", backend_runtime_message).empty()) << "held until the check concludes";
  // Other commands do not wait for the sidecar.
  EXPECT_EQ(answers_to("main", R"({"name":"app_version","args":{}})"),
            std::vector<std::string>{R"({"ok":true,"value":"1.0.8"})"});

  run_survival_check();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers.back(), expected_runtime_answer());
  // Once kept, the answer is immediate.
  EXPECT_EQ(answers_to("runner-1", backend_runtime_message).back(), expected_runtime_answer());
}

TEST_F(ShellApplicationTest, ARestartAskedForDuringTheCheckWaitsForItThenReplacesTheKeptSidecar) {
  begin_setup();
  const auto first_process = latest_sidecar_id();
  EXPECT_TRUE(answers_to("main", R"({"name":"restart_backend","args":{}})").empty());
  EXPECT_EQ(launcher.commands.size(), 1u) << "no second launch while the first is being checked";

  run_survival_check();
  ASSERT_EQ(answers, std::vector<std::string>{R"({"ok":true,"value":null})"});
  EXPECT_TRUE(process_is_gone(first_process));
  EXPECT_EQ(launcher.commands.size(), 2u);
  EXPECT_EQ(record_for(published_runtime(application.backend_state()).value())["pid"].get<std::int64_t>(),
            latest_sidecar_id());
}

TEST_F(ShellApplicationTest, ALaunchThatFailsAfterThePageBeganLoadingDestroysTheWindowUnshown) {
  ScopedEnvironmentVariable mode("KAVRI_FAKE_SIDECAR_MODE", "exit");
  begin_setup();
  application.on_page_load("main", LoadEvent::Started);
  application.on_page_load("main", LoadEvent::Finished);
  application.on_second_launch({"kavri-vude"}, "/");
  (void)answers_to("main", backend_runtime_message);
  for (int attempt = 1; attempt <= launch_attempt_limit; ++attempt) {
    ASSERT_TRUE(setup_outcomes.empty()) << "attempt " << attempt;
    run_survival_check();
  }

  ASSERT_EQ(setup_outcomes.size(), 1u);
  ASSERT_FALSE(setup_outcomes.front().ok());
  EXPECT_EQ(setup_outcomes.front().error(),
            "Kavri backend exited during startup on port " + launcher.commands.back().arguments.at(3) + ".");
  EXPECT_EQ(launcher.commands.size(), 5u);
  EXPECT_FALSE(windows.has_window("main"));
  EXPECT_TRUE(windows.brought_forward_labels().empty());
  EXPECT_FALSE(timer.has_pending()) << "no delayed show after a failure";
  EXPECT_EQ(answers,
            std::vector<std::string>{R"({"ok":false,"error":"Kavri backend runtime is not available."})"});
}

TEST_F(ShellApplicationTest, ALaunchThatFailsBeforeAnyWaitReportsTheSupervisorsTextAtOnce) {
  remove_sidecar();
  begin_setup();
  ASSERT_EQ(setup_outcomes.size(), 1u);
  ASSERT_FALSE(setup_outcomes.front().ok());
  EXPECT_EQ(setup_outcomes.front().error(), "Packaged Kavri backend sidecar was not found.");
  EXPECT_FALSE(windows.has_window("main"));
  application.on_page_load("main", LoadEvent::Finished);
  EXPECT_TRUE(windows.brought_forward_labels().empty());
  EXPECT_FALSE(timer.has_pending());
}

TEST_F(ShellApplicationTest, BeingAskedToEndDuringTheCheckStopsTheSidecarUnderCheck) {
  begin_setup();
  const auto process_id = latest_sidecar_id();
  application.on_exit(ExitPhase::Requested);
  EXPECT_TRUE(process_is_gone(process_id));
  EXPECT_EQ(launcher.terminations, 1);

  timer.run_next();
  ASSERT_EQ(setup_outcomes.size(), 1u);
  EXPECT_EQ(setup_outcomes.front().error(), launch_stopped_message);
  EXPECT_FALSE(published_runtime(application.backend_state()).has_value());
  EXPECT_TRUE(windows.brought_forward_labels().empty());
}

TEST_F(ShellApplicationTest, OnlyTheMainWindowFinishingItsLoadBringsItForward) {
  begin_setup();
  run_survival_check();
  application.on_page_load("main", LoadEvent::Started);
  application.on_page_load("runner-1", LoadEvent::Finished);
  EXPECT_TRUE(windows.brought_forward_labels().empty());
  application.on_page_load("main", LoadEvent::Finished);
  EXPECT_EQ(windows.brought_forward_labels(), std::vector<std::string>{"main"});
}

TEST_F(ShellApplicationTest, ASecondLaunchBringsTheMainWindowForward) {
  begin_setup();
  run_survival_check();
  application.on_second_launch({"kavri-vude", "--anything"}, "/somewhere");
  EXPECT_EQ(windows.brought_forward_labels(), std::vector<std::string>{"main"});
}

TEST_F(ShellApplicationTest, TheExitCallbackStopsTheSidecarAndTheSecondCallOnlyClears) {
  begin_setup();
  run_survival_check();
  ASSERT_TRUE(setup_outcomes.at(0).ok());
  const auto runtime = published_runtime(application.backend_state()).value();
  const auto process_id = record_for(runtime)["pid"].get<std::int64_t>();

  application.on_exit(ExitPhase::Requested);
  EXPECT_TRUE(process_is_gone(process_id));
  EXPECT_FALSE(published_runtime(application.backend_state()).has_value());
  application.on_exit(ExitPhase::Final);
  EXPECT_EQ(launcher.terminations, 1);
}

TEST_F(ShellApplicationTest, CommandsArriveWithTheCallingWindowsLabel) {
  EXPECT_EQ(answers_to("main", R"({"name":"app_version","args":{}})"),
            std::vector<std::string>{R"({"ok":true,"value":"1.0.8"})"});
  EXPECT_EQ(answers_to("elsewhere", R"({"name":"app_version","args":{}})").back(),
            R"({"ok":false,"error":"The command app_version is not allowed in this window."})");
}

} // namespace
} // namespace kavri::testing
