// The real shell under a private X server, with the fake sidecar installed
// beside it, driven through the test build's control channel.
#include "window/window_harness.h"

#include "support/fake_ollama.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <csignal>

namespace kavri::testing {
namespace {

using ::testing::HasSubstr;

const std::string read_runtime = "return await window.__KAVRI_BRIDGE__.invoke('backend_runtime', {});";

class ShellWindowTest : public ::testing::Test {
protected:
  // Starts the shell and waits until its main window is visible with the page loaded.
  void start_shell() {
    shell = installation.start(control);
    ASSERT_TRUE(control.accept_shell(*shell)) << shell->standard_error();
    ASSERT_TRUE(control.wait_for_line("event page-loaded main")) << shell->standard_error();
    ASSERT_TRUE(control.wait_for_line("event shown main")) << shell->standard_error();
  }

  nlohmann::json only_launch_record() {
    auto records = installation.launch_records();
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? nlohmann::json() : records.front();
  }

  ShellInstallation installation;
  ControlChannel control{installation.folder() / "control.sock"};
  std::unique_ptr<RunningProgram> shell;
};

TEST_F(ShellWindowTest, ShowsTheWindowAndThePageReadsTheRuntimeThroughTheBridge) {
  start_shell();
  const auto runtime = control.evaluate("main", read_runtime);
  const auto record = only_launch_record();
  EXPECT_EQ(runtime["host"], "127.0.0.1");
  EXPECT_EQ(std::to_string(runtime["port"].get<int>()), record["environment"]["KAVRI_API_PORT"]);
  EXPECT_EQ(runtime["token"], record["environment"]["KAVRI_INSTANCE_TOKEN"]);
  EXPECT_EQ(control.evaluate("main",
                             "return Object.keys(await window.__KAVRI_BRIDGE__.invoke('backend_runtime'));"),
            nlohmann::json::array({"host", "port", "token"}));
  EXPECT_EQ(control.evaluate("main",
                             "return [location.protocol + '//' + location.host + location.pathname, "
                             "Object.isFrozen(window.__KAVRI_BRIDGE__)];"),
            nlohmann::json::array({"kavri://localhost/index.html", true}));
  EXPECT_EQ(control.evaluate("main", "return await window.__KAVRI_BRIDGE__.invoke('app_version');"), "1.0.8");
  // Our X server runs no window manager, so the maximize request is not
  // acted on and the window keeps its configured inner size.
  EXPECT_EQ(control.evaluate("main", "return [window.innerWidth, window.innerHeight];"),
            nlohmann::json::array({1560, 980}));
}

TEST_F(ShellWindowTest, FailuresReachThePageAsPlainStringsAndWindowRequestsAreRefused) {
  start_shell();
  const auto rejection =
      "try { await window.__KAVRI_BRIDGE__.invoke(NAME); return 'resolved'; }"
      " catch (error) { return [typeof error, error]; }";
  auto rejected = [&](const std::string& name) {
    std::string body = rejection;
    body.replace(body.find("NAME"), 4, "'" + name + "'");
    return control.evaluate("main", body);
  };
  EXPECT_EQ(rejected("Backend_Runtime"),
            nlohmann::json::array({"string", "Unknown command: Backend_Runtime"}));
  for (const auto* name : {"window_show", "window_set_focus", "window_minimize"})
    EXPECT_EQ(rejected(name), nlohmann::json::array({"string", std::string("The command ") + name +
                                                                   " is not allowed from the page."}));
}

// A frame inside the page (the runner's previews) must not reach the
// command channel: it would hand out the backend's token. The frame here is
// same-origin, so the page's script can look into it as far as anything could.
TEST_F(ShellWindowTest, ASubframeFindsNoCommandChannel) {
  start_shell();
  const auto probe = control.evaluate(
      "main",
      "const frame = document.createElement('iframe'); frame.srcdoc = '<p>preview</p>';"
      " const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, {once: true}));"
      " document.body.appendChild(frame); await loaded;"
      " const inside = frame.contentWindow;"
      " const channelOf = (target) => typeof (target.webkit && target.webkit.messageHandlers &&"
      "   target.webkit.messageHandlers.kavri);"
      " let answer;"
      " try { answer = String(await inside.webkit.messageHandlers.kavri.postMessage("
      "   JSON.stringify({name: 'backend_runtime', args: {}}))); }"
      " catch (error) { answer = 'refused'; }"
      " frame.remove();"
      " return [channelOf(inside), channelOf(window), typeof inside.__KAVRI_BRIDGE__, answer];");
  EXPECT_EQ(probe, nlohmann::json::array({"undefined", "undefined", "undefined", "refused"}));
  // The page's own bridge still answers, through the shell's relay.
  EXPECT_EQ(control.evaluate("main", read_runtime)["token"],
            only_launch_record()["environment"]["KAVRI_INSTANCE_TOKEN"]);
}

// The runner's HTML preview runs the document's own scripts, yet that
// document finds no bridge, no storage and no way to the backend.
TEST_F(ShellWindowTest, TheHtmlPreviewRunsItsScriptsWithNoBridgeStorageOrBackend) {
  start_shell();
  const std::string port = only_launch_record()["environment"]["KAVRI_API_PORT"];
  const std::string previewed =
      "<!doctype html><html><body><p id=result>pending</p><script>"
      "const found = {};"
      "try { localStorage.getItem('kavri-ui-state'); found.storage = 'read'; }"
      " catch (error) { found.storage = 'refused'; }"
      "found.bridge = typeof window.__KAVRI_BRIDGE__;"
      "found.channel = typeof (window.webkit && window.webkit.messageHandlers &&"
      " window.webkit.messageHandlers.kavri);"
      "fetch('http://127.0.0.1:" +
      port +
      "/status').then(() => 'answered', () => 'refused').then((outcome) => {"
      " found.backend = outcome;"
      " document.getElementById('result').textContent = 'Script ran ' + JSON.stringify(found); });"
      "addEventListener('message', (event) =>"
      " event.source.postMessage(document.getElementById('result').textContent, '*'));"
      "</script></body></html>";
  const nlohmann::json payload{{"language", "html"}, {"code", previewed}};
  control.evaluate("main", "localStorage.setItem('kavri-runner:00112233aabbccdd', " +
                               nlohmann::json(payload.dump()).dump() +
                               ");"
                               " await window.__KAVRI_BRIDGE__.invoke('window_create', {label: "
                               "'runner-00112233aabbccdd', url: 'index.html#/runner/00112233aabbccdd'});"
                               " return null;");
  ASSERT_TRUE(control.wait_for_line("event page-loaded runner-00112233aabbccdd"));
  // The frame is another origin: the page can only ask it what it shows.
  const auto shown = control.evaluate(
      "runner-00112233aabbccdd",
      "const frame = await new Promise((found) => { const look = () => {"
      "   const frame = document.querySelector('iframe[title=\"Kavri runner preview\"]');"
      "   if (frame) found(frame); else setTimeout(look, 50); }; look(); });"
      " return await new Promise((answered) => {"
      "   let asking;"
      "   addEventListener('message', (event) => {"
      "     if (event.source !== frame.contentWindow || !String(event.data).startsWith('Script ran')) return;"
      "     clearTimeout(asking); answered(event.data); });"
      "   const ask = () => { frame.contentWindow.postMessage('report', '*'); asking = setTimeout(ask, 100); "
      "};"
      "   ask(); });");
  EXPECT_EQ(shown,
            "Script ran {\"storage\":\"refused\",\"bridge\":\"undefined\",\"channel\":\"undefined\","
            "\"backend\":\"refused\"}");

  // Even standing alone in a window, the preview page is sandboxed and bare.
  control.evaluate("main",
                   "await window.__KAVRI_BRIDGE__.invoke('window_create', {label: 'preview-alone', url: "
                   "'runner-preview.html#%3Cp%3Ealone%3C%2Fp%3E'}); return null;");
  ASSERT_TRUE(control.wait_for_line("event page-loaded preview-alone"));
  EXPECT_EQ(control.evaluate("preview-alone",
                             "let storage; try { localStorage.length; storage = 'read'; }"
                             " catch (error) { storage = 'refused'; }"
                             " return [typeof window.__KAVRI_BRIDGE__, window.origin, storage];"),
            nlohmann::json::array({"undefined", "null", "refused"}));
}

// A sandboxed program's display is served on the loopback address, and the
// runner's GUI preview frame shows it: frames may load it, and a window sent
// there holds no bridge. Any loopback HTTP server stands in for the display.
TEST_F(ShellWindowTest, FramesLoadTheLoopbackDisplayWhereNoBridgeReaches) {
  start_shell();
  const test_support::FakeOllama display;
  // A frame that loaded the other origin can no longer be read; a refused one
  // stays on its blank document.
  const auto frame_shows = control.evaluate(
      "main",
      "const frame = document.createElement('iframe'); frame.src = " +
          nlohmann::json(display.base_url() + "/api/version").dump() +
          "; document.body.appendChild(frame);"
          " return await new Promise((done) => { const look = (left) => { let where;"
          "   try { where = frame.contentWindow.location.href; } catch (error) { return done('another "
          "origin'); }"
          "   if (left === 0) return done(where); setTimeout(() => look(left - 1), 100); }; look(100); });");
  EXPECT_EQ(frame_shows, "another origin");

  control.evaluate("main",
                   "await window.__KAVRI_BRIDGE__.invoke('window_create', {label: 'display', url: "
                   "'index.html#/settings'}); return null;");
  ASSERT_TRUE(control.wait_for_line("event page-loaded display"));
  control.evaluate("display", "setTimeout(() => { location.href = " +
                                  nlohmann::json(display.base_url() + "/api/tags").dump() +
                                  "; }, 0); return null;");
  nlohmann::json seen;
  EXPECT_TRUE(test_support::wait_until([&] {
    try {
      seen = control.evaluate("display",
                              "return [location.origin, typeof window.__KAVRI_BRIDGE__,"
                              " typeof (window.webkit && window.webkit.messageHandlers &&"
                              " window.webkit.messageHandlers.kavri)];");
    } catch (const std::exception&) {
      return false; // between the two pages
    }
    return seen[0] == display.base_url();
  })) << seen.dump();
  EXPECT_EQ(seen, nlohmann::json::array({display.base_url(), "undefined", "undefined"}));
}

TEST_F(ShellWindowTest, ThePolicyHeaderIsEnforcedOnThePage) {
  start_shell();
  // Inline style attributes are not admitted once the policy carries a nonce.
  const auto applied = control.evaluate(
      "main",
      "const probe = document.createElement('div'); probe.setAttribute('style', 'width: 123px');"
      " document.body.appendChild(probe); const width = getComputedStyle(probe).width; probe.remove(); "
      "return width;");
  EXPECT_NE(applied, "123px");
  // The inline theme bootstrap ran: its hash is in the policy.
  EXPECT_EQ(control.evaluate("main", "return document.documentElement.getAttribute('data-theme');"), "dark");
}

TEST_F(ShellWindowTest, RestartGivesANewPortAndTokenAndEndsTheOldSidecar) {
  start_shell();
  const auto before = control.evaluate("main", read_runtime);
  const auto old_process = only_launch_record()["pid"].get<pid_t>();

  EXPECT_EQ(control.evaluate("main", "return await window.__KAVRI_BRIDGE__.invoke('restart_backend', {});"),
            nullptr);
  const auto after = control.evaluate("main", read_runtime);
  EXPECT_NE(after["token"], before["token"]);
  EXPECT_TRUE(process_has_ended(old_process));
  EXPECT_EQ(installation.launch_records().size(), 2u);
}

TEST_F(ShellWindowTest, ASecondLaunchExitsAtOnceAndBringsTheFirstWindowForward) {
  start_shell();
  auto second = installation.start_plain("second");
  EXPECT_EQ(second->wait_for_exit(), 0) << second->standard_error();
  EXPECT_TRUE(control.wait_for_line("event second-launch main"));
  EXPECT_EQ(installation.launch_records().size(), 1u) << "the second process starts no sidecar";
}

TEST_F(ShellWindowTest, ClosingTheLastWindowEndsTheShellAndTheSidecar) {
  start_shell();
  const auto sidecar = only_launch_record()["pid"].get<pid_t>();
  EXPECT_EQ(control.evaluate(
                "main",
                "return await window.__KAVRI_BRIDGE__.invoke('window_create', {label: 'runner-t1', title: "
                "'Kavri Run - python',"
                " url: 'index.html#/runner/t1', width: 960, height: 680, resizable: true, focus: true});"),
            nullptr);
  ASSERT_TRUE(control.wait_for_line("event page-loaded runner-t1"));

  control.send("close main");
  // The runner window keeps the application and its sidecar alive.
  EXPECT_EQ(control.evaluate("runner-t1", read_runtime)["token"],
            only_launch_record()["environment"]["KAVRI_INSTANCE_TOKEN"]);
  EXPECT_FALSE(process_has_ended(sidecar));

  control.send("close runner-t1");
  EXPECT_EQ(shell->wait_for_exit(), 0) << shell->standard_error();
  EXPECT_TRUE(wait_until([&] { return process_has_ended(sidecar); }));
}

TEST_F(ShellWindowTest, BeingAskedToEndByTheSystemStopsTheSidecarToo) {
  start_shell();
  const auto sidecar = only_launch_record()["pid"].get<pid_t>();
  ASSERT_EQ(::kill(shell->id(), SIGTERM), 0);
  EXPECT_EQ(shell->wait_for_exit(), 0) << shell->standard_error();
  EXPECT_TRUE(wait_until([&] { return process_has_ended(sidecar); }));
  EXPECT_FALSE(std::filesystem::exists(installation.folder() / "runtime" /
                                       ("com.kavrichat.desktop-" + std::to_string(::getuid()) + ".sock")))
      << "the single-instance socket is removed";
}

// The process, and with it the backend, lasts as long as any window does:
// a runner window left open keeps its run's backend after the main one goes.
TEST_F(ShellWindowTest, TheBackendOutlivesTheMainWindowUntilTheLastWindowCloses) {
  start_shell();
  const auto record = only_launch_record();
  const auto sidecar = record["pid"].get<pid_t>();
  control.evaluate("main",
                   "await window.__KAVRI_BRIDGE__.invoke('window_create', {label: 'runner-t5', url: "
                   "'index.html#/settings'}); return null;");
  ASSERT_TRUE(control.wait_for_line("event page-loaded runner-t5"));

  control.send("close main");
  ASSERT_TRUE(wait_until([&] {
    try {
      control.evaluate("main", "return 1;");
      return false;
    } catch (const std::runtime_error& error) {
      return std::string(error.what()).find("There is no window labelled") != std::string::npos;
    }
  }));
  // Still the same backend, still answering the window that is left.
  EXPECT_EQ(control.evaluate("runner-t5", read_runtime)["token"],
            record["environment"]["KAVRI_INSTANCE_TOKEN"]);
  EXPECT_FALSE(process_has_ended(sidecar));
  EXPECT_FALSE(process_has_ended(shell->id()));

  control.send("close runner-t5");
  EXPECT_EQ(shell->wait_for_exit(), 0) << shell->standard_error();
  EXPECT_TRUE(wait_until([&] { return process_has_ended(sidecar); }));
  EXPECT_EQ(installation.launch_records().size(), 1u) << "no second backend was started";
}

TEST_F(ShellWindowTest, APageThatInterceptsCloseHearsOfItAndDecidesWhenToGo) {
  start_shell();
  // Not the runner page: that one answers a close request itself by going,
  // and this test plays the page's part by hand.
  control.evaluate("main",
                   "await window.__KAVRI_BRIDGE__.invoke('window_create', {label: 'runner-t2', url: "
                   "'index.html#/settings'}); return null;");
  ASSERT_TRUE(control.wait_for_line("event page-loaded runner-t2"));
  control.evaluate("runner-t2",
                   "window.closeRequests = 0; window.addEventListener('kavri:close-requested', () => { "
                   "window.closeRequests += 1; });"
                   " await window.__KAVRI_BRIDGE__.invoke('window_intercept_close'); return null;");

  control.send("close runner-t2");
  ASSERT_TRUE(control.wait_for_line("event close-requested runner-t2"));
  EXPECT_EQ(control.evaluate("runner-t2", "return window.closeRequests;"), 1);
  control.evaluate(
      "runner-t2",
      "await window.__KAVRI_BRIDGE__.invoke('window_set_title', {title: 'Kavri Run - done'}); return null;");
  // Destroying the window from inside the evaluated script can take the page
  // away before its answer is sent; let the answer go out first.
  control.evaluate("runner-t2",
                   "setTimeout(() => window.__KAVRI_BRIDGE__.invoke('window_destroy')); return null;");
  EXPECT_TRUE(wait_until([&] {
    try {
      control.evaluate("runner-t2", "return 1;");
      return false;
    } catch (const std::runtime_error& error) {
      return std::string(error.what()).find("There is no window labelled") != std::string::npos;
    }
  }));
}

TEST_F(ShellWindowTest, LocalStorageIsSharedByWindowsAndKeptAcrossLaunches) {
  start_shell();
  control.evaluate("main",
                   "localStorage.setItem('kavri-ui-state', "
                   "'{\"state\":{\"theme\":\"light\"},\"version\":11}'); return null;");
  control.evaluate(
      "main", "await window.__KAVRI_BRIDGE__.invoke('window_create', {label: 'runner-t3'}); return null;");
  ASSERT_TRUE(control.wait_for_line("event page-loaded runner-t3"));
  EXPECT_EQ(
      control.evaluate("runner-t3", "return JSON.parse(localStorage.getItem('kavri-ui-state')).state.theme;"),
      "light");

  control.send("close runner-t3");
  control.send("close main");
  ASSERT_EQ(shell->wait_for_exit(), 0) << shell->standard_error();

  ControlChannel next_control{installation.folder() / "control-next.sock"};
  auto next = installation.start(
      next_control, {{"KAVRI_TEST_CONTROL_SOCKET", (installation.folder() / "control-next.sock").string()}});
  ASSERT_TRUE(next_control.accept_shell());
  ASSERT_TRUE(next_control.wait_for_line("event page-loaded main"));
  // The theme bootstrap read the stored state before the page drew anything.
  EXPECT_EQ(next_control.evaluate("main", "return document.documentElement.getAttribute('data-theme');"),
            "light");
}

TEST(ShellStartupFailure, EndsWithTheMessageAndNeverShowsAWindow) {
  struct Case {
    const char* description;
    bool remove_sidecar;
    std::map<std::string, std::string> environment;
    std::string message;
    std::size_t launches;
  };
  const std::vector<Case> cases{
      {"missing sidecar",
       true,
       {},
       "Failed to setup app: Packaged Kavri backend sidecar was not found.\n",
       0},
      {"insecure override",
       false,
       {{"KAVRI_ALLOW_INSECURE_LOCALHOST", "on"}},
       "Failed to setup app: Kavri cannot start because KAVRI_ALLOW_INSECURE_LOCALHOST is enabled in this "
       "environment. Remove that override and launch Kavri again.\n",
       0},
      // Five survival checks while the page goes on loading behind them.
      {"sidecar exits on every attempt",
       false,
       {{"KAVRI_FAKE_SIDECAR_MODE", "exit"}},
       "Failed to setup app: Kavri backend exited during startup on port ",
       5},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.description);
    ShellInstallation installation;
    ControlChannel control{installation.folder() / "control.sock"};
    if (test_case.remove_sidecar)
      std::filesystem::remove(installation.sidecar_path());
    auto shell = installation.start(control, test_case.environment);
    ASSERT_TRUE(control.accept_shell(*shell)) << shell->standard_error();
    const auto exit_code = shell->wait_for_exit();
    ASSERT_TRUE(exit_code.has_value());
    EXPECT_NE(*exit_code, 0);
    EXPECT_THAT(shell->standard_error(), HasSubstr(test_case.message));
    EXPECT_TRUE(control.wait_for_end());
    EXPECT_FALSE(control.has_seen("event shown main"));
    EXPECT_EQ(installation.launch_records().size(), test_case.launches);
  }
}

TEST(ShellWithoutDisplay, SaysSoInOneLine) {
  ShellInstallation installation;
  auto shell = installation.start_plain("headless", {{"DISPLAY", "<unset>"}});
  EXPECT_EQ(shell->wait_for_exit(), 1);
  EXPECT_EQ(shell->standard_error(),
            "kavri-vude needs a graphical display: set DISPLAY or WAYLAND_DISPLAY (for example run it under "
            "xvfb-run).\n");
}

} // namespace
} // namespace kavri::testing
