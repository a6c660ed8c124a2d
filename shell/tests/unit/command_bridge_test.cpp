#include "bridge/command_bridge.h"
#include "bridge/window_commands.h"
#include "fixtures/sidecar_fixture.h"
#include "platform/fakes/fake_window_platform.h"

#include <gtest/gtest.h>
#include <new>

namespace kavri::testing {
namespace {

class CommandBridgeTest : public SidecarFixture {
protected:
  ~CommandBridgeTest() override { (void)stop_backend(state); }

  std::string call(std::string_view label, std::string_view name, Json arguments = Json::object()) {
    Json message = Json::object();
    message["name"] = name;
    message["args"] = std::move(arguments);
    return bridge.handle_message(label, message.dump());
  }

  FakeWindowPlatform windows;
  CommandBridge bridge{platform(), state, windows};
};

TEST_F(CommandBridgeTest, BackendRuntimeAnswersTheRecordWithItsMembersInOrder) {
  EXPECT_EQ(call("main", "backend_runtime"),
            R"({"ok":false,"error":"Kavri backend runtime is not available."})");
  ASSERT_TRUE(start_backend(platform(), state).ok());
  const auto runtime = published_runtime().value();

  const auto expected = R"({"ok":true,"value":{"host":"127.0.0.1","port":)" + std::to_string(runtime.port) +
                        R"(,"token":")" + runtime.token + R"("}})";
  EXPECT_EQ(call("main", "backend_runtime"), expected);
  EXPECT_EQ(call("main", "backend_runtime"), expected) << "two calls without a restart agree";
  // The shell's own commands are open to every window, whatever its label.
  EXPECT_EQ(call("some-other-window", "backend_runtime"), expected);
}

TEST_F(CommandBridgeTest, RestartReplacesTheSidecarWithANewTokenAndTheOldOneGone) {
  ASSERT_TRUE(start_backend(platform(), state).ok());
  const auto before = published_runtime().value();
  const auto old_process = record_for(before)["pid"].get<std::int64_t>();

  EXPECT_EQ(call("runner-abc", "restart_backend"), R"({"ok":true,"value":null})");
  const auto after = published_runtime().value();
  EXPECT_NE(after.token, before.token);
  EXPECT_TRUE(process_is_gone(old_process));
  EXPECT_FALSE(record_for(after).is_null());
}

TEST_F(CommandBridgeTest, RestartWithoutTheSidecarFileLeavesNoRuntime) {
  ASSERT_TRUE(start_backend(platform(), state).ok());
  remove_sidecar();
  EXPECT_EQ(call("main", "restart_backend"),
            R"({"ok":false,"error":"Packaged Kavri backend sidecar was not found."})");
  EXPECT_EQ(call("main", "backend_runtime"),
            R"({"ok":false,"error":"Kavri backend runtime is not available."})");
}

TEST_F(CommandBridgeTest, NamesAreMatchedExactly) {
  for (const auto* name : {"Backend_Runtime", "backend_runtime ", "RESTART_BACKEND", ""})
    EXPECT_EQ(call("main", name), R"({"ok":false,"error":"Unknown command: )" + std::string(name) + R"("})");
  EXPECT_TRUE(launcher.commands.empty());
}

TEST_F(CommandBridgeTest, MalformedMessagesAreAnsweredNotThrown) {
  for (const auto* message : {"", "not json", "[]", R"({"args":{}})", R"({"name":7})"})
    EXPECT_EQ(bridge.handle_message("main", message),
              R"({"ok":false,"error":"The command message is malformed."})")
        << message;
}

// A launcher that fails by exception part-way through a launch.
class ThrowingLauncher : public ProcessLauncher {
public:
  Result<std::uint16_t> reserve_loopback_port() override { return std::uint16_t{40000}; }
  Result<std::unique_ptr<ChildProcess>> start(const LaunchCommand&) override { throw std::bad_alloc(); }
};

TEST_F(CommandBridgeTest, AnExceptionDuringALaunchPoisonsTheProcessLockOnly) {
  ThrowingLauncher throwing;
  const auto system = make_test_system_services(resources(), data_home());
  CommandBridge failing{SupervisorPlatform{*system, throwing}, state, windows};
  const auto answer = failing.handle_message("main", R"({"name":"restart_backend","args":{}})");
  EXPECT_EQ(Json::parse(answer)["ok"], false);

  EXPECT_EQ(call("main", "restart_backend"), R"({"ok":false,"error":"Backend lock is poisoned."})");
  EXPECT_EQ(stop_backend(state).error(), "Backend lock is poisoned.");
  EXPECT_EQ(call("main", "backend_runtime"),
            R"({"ok":false,"error":"Kavri backend runtime is not available."})");
}

TEST_F(CommandBridgeTest, APoisonedRuntimeLockIsReportedByEveryOperationThatNeedsIt) {
  try {
    auto guard = state.runtime.acquire();
    throw std::runtime_error("interrupted while writing the record");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(call("main", "backend_runtime"), R"({"ok":false,"error":"Backend runtime lock is poisoned."})");
  EXPECT_EQ(stop_backend(state).error(), "Backend runtime lock is poisoned.");
  // The launch itself goes ahead and the child stays recorded; only publishing fails.
  EXPECT_EQ(start_backend(platform(), state).error(), "Backend runtime lock is poisoned.");
  EXPECT_EQ(launcher.commands.size(), 1u);
  EXPECT_TRUE(start_backend(platform(), state).ok())
      << "the recorded child still runs, so nothing else is needed";
  EXPECT_EQ(launcher.commands.size(), 1u);
}

TEST_F(CommandBridgeTest, WindowCommandsAreOfferedToTheMainAndRunnerWindowsOnly) {
  windows.create_window(WindowRequest{.label = "main"}).value();
  EXPECT_EQ(call("main", "app_version"), R"({"ok":true,"value":"1.0.8"})");
  EXPECT_EQ(call("runner-42", "app_version"), R"({"ok":true,"value":"1.0.8"})");
  EXPECT_EQ(call("settings", "app_version"),
            R"({"ok":false,"error":"The command app_version is not allowed in this window."})");
  EXPECT_EQ(call("runner", "window_create", {{"label", "runner-1"}}),
            R"({"ok":false,"error":"The command window_create is not allowed in this window."})");
  EXPECT_FALSE(windows.has_window("runner-1"));
}

TEST_F(CommandBridgeTest, ShowingHidingFocusingMovingResizingAndMinimisingAreRefused) {
  windows.create_window(WindowRequest{.label = "main"}).value();
  for (const auto* name : {"window_show", "window_hide", "window_set_focus", "window_set_position",
                           "window_set_size", "window_minimize"})
    EXPECT_EQ(call("main", name), R"({"ok":false,"error":"The command )" + std::string(name) +
                                      R"( is not allowed from the page."})");
  EXPECT_TRUE(windows.brought_forward_labels().empty());
}

TEST_F(CommandBridgeTest, CreatesRunnerWindowsWithTheirSettings) {
  windows.create_window(WindowRequest{.label = "main"}).value();
  const Json arguments{
      {"label", "runner-tok"},
      {"title", "Kavri Run - python"},
      {"url", "index.html#/runner/tok"},
      {"width", 960},
      {"height", 680},
      {"resizable", true},
      {"focus", false},
  };
  EXPECT_EQ(call("main", "window_create", arguments), R"({"ok":true,"value":null})");
  const auto& created = windows.windows.at("runner-tok").request;
  EXPECT_EQ(created.title, "Kavri Run - python");
  EXPECT_EQ(created.url, "kavri://localhost/index.html#/runner/tok");
  EXPECT_EQ(created.width, 960);
  EXPECT_EQ(created.height, 680);
  EXPECT_EQ(created.resizable, Resizable::Yes);
  EXPECT_EQ(created.focus, TakeFocus::No);
  // The HTML a runner previews may animate or draw in 3D.
  EXPECT_EQ(created.acceleration, GraphicsAcceleration::WhenAvailable);

  EXPECT_EQ(call("main", "window_create", arguments),
            R"({"ok":false,"error":"A window labelled \"runner-tok\" already exists."})");
  EXPECT_EQ(call("runner-tok", "window_set_title", {{"title", "Kavri Run - done"}}),
            R"({"ok":true,"value":null})");
  EXPECT_EQ(created.title, "Kavri Run - done");
  EXPECT_EQ(call("runner-tok", "window_set_title", {{"title", 5}}),
            R"({"ok":false,"error":"The argument \"title\" must be a string."})");
}

TEST_F(CommandBridgeTest, AnInterceptedCloseIsHandedToThePageUntilItDestroysTheWindow) {
  windows.create_window(WindowRequest{.label = "runner-a"}).value();
  EXPECT_EQ(call("runner-a", "window_intercept_close"), R"({"ok":true,"value":null})");
  EXPECT_EQ(call("runner-a", "window_close"), R"({"ok":true,"value":null})");
  ASSERT_TRUE(windows.has_window("runner-a"));
  EXPECT_TRUE(windows.windows.at("runner-a").close_requested);
  EXPECT_EQ(call("runner-a", "window_destroy"), R"({"ok":true,"value":null})");
  EXPECT_FALSE(windows.has_window("runner-a"));
  EXPECT_EQ(call("main", "window_close", {{"label", "runner-a"}}),
            R"({"ok":false,"error":"There is no window labelled \"runner-a\"."})");
}

TEST(EmbeddedPageAddress, KeepsNewWindowsOnTheApplicationsOwnPages) {
  struct Case {
    const char* requested;
    const char* address;
  };
  const Case cases[]{
      {"index.html#/runner/x", "kavri://localhost/index.html#/runner/x"},
      {"/index.html", "kavri://localhost/index.html"},
      {"kavri://localhost/index.html#/a", "kavri://localhost/index.html#/a"},
      {"index.html#/path:with-colon", "kavri://localhost/index.html#/path:with-colon"},
      {"https://example.com/", nullptr},
      {"//example.com/x", nullptr},
      {"javascript:alert(1)", nullptr},
      {"kavri://localhost.example.com/", nullptr},
      {"file:///etc/passwd", nullptr},
  };
  for (const auto& test_case : cases) {
    const auto address = embedded_page_address(test_case.requested);
    if (test_case.address) {
      ASSERT_TRUE(address.ok()) << test_case.requested;
      EXPECT_EQ(address.value(), test_case.address);
    } else {
      EXPECT_FALSE(address.ok()) << test_case.requested;
    }
  }
}

} // namespace
} // namespace kavri::testing
