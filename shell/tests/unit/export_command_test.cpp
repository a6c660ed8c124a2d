#include "bridge/export_command.h"
#include "bridge/command_bridge.h"
#include "fixtures/platform_processes.h"
#include "platform/fakes/fake_window_platform.h"

#include <gtest/gtest.h>

namespace kavri::testing {
namespace {

TEST(SafeFileName, KeepsTheLastPartWithoutWhatAFolderOrADialogWouldMisread) {
  const std::pair<const char*, const char*> cases[] = {
      {"Trip to Lisbon 2026-12-15.md", "Trip to Lisbon 2026-12-15.md"},
      {"../../.bashrc", "bashrc"},
      {"C:\\Users\\ana\\notes.json", "notes.json"},
      {"a\nb\tc\x7f.md", "abc.md"},
      {"what? <is> \"this\": a|b*.zip", "what is this ab.zip"},
      {"..", "Kavri Vude export"},
      {"", "Kavri Vude export"},
      {"  . hidden.md  ", "hidden.md"},
      {"Ünïcödé 👩‍💻.md", "Ünïcödé 👩‍💻.md"},
  };
  for (const auto& [suggested, expected] : cases)
    EXPECT_EQ(safe_file_name(suggested), expected) << suggested;
}

TEST(SafeFileName, CutsALongNameOnACharacterBoundary) {
  std::string long_name;
  for (int index = 0; index < 150; ++index)
    long_name += "é";
  const auto name = safe_file_name(long_name);
  EXPECT_LE(name.size(), 200u);
  EXPECT_EQ(name.size() % 2, 0u) << "no half of a two-byte character";
}

class ExportRequestTest : public ::testing::Test {
protected:
  void publish_backend() { **state.runtime.acquire() = BackendRuntime{"127.0.0.1", 4242, "instance-secret"}; }

  Result<ExportSaveRequest> request_for(Json arguments) { return export_save_request(arguments, state); }

  BackendState state;
};

TEST_F(ExportRequestTest, AcceptsOnlyTheBackendsExportAddresses) {
  publish_backend();
  const std::pair<std::string, bool> paths[] = {
      {"/export", true},
      {"/export?user_id=ana&format=json", true},
      {"/export?user_id=%F0%9F%91%A9&thread_id=t-1&format=markdown", true},
      {"/exports", false},
      {"/export/../admin/reset/thread", false},
      {"/export?format=json#fragment", false},
      {"/export?user_id=ana format=json", false},
      {"/export?user_id=ana\r\nX-Other: 1", false},
      {"/threads?user_id=ana", false},
      {"http://elsewhere.example/export", false},
      {"/export?" + std::string(5000, 'a'), false},
  };
  for (const auto& [path, accepted] : paths) {
    auto request = request_for({{"path", path}, {"suggested_name", "chat.md"}});
    EXPECT_EQ(request.ok(), accepted) << path;
    if (request.ok()) {
      EXPECT_EQ(request.value().address, "http://127.0.0.1:4242" + path);
      EXPECT_EQ(request.value().token, "instance-secret");
      EXPECT_EQ(request.value().suggested_name, "chat.md");
    } else {
      EXPECT_EQ(request.error(), "save_export only saves the backend's exports.");
    }
  }
}

TEST_F(ExportRequestTest, NeedsAPathAndARunningBackend) {
  EXPECT_EQ(request_for({{"path", "/export"}}).error(), runtime_unavailable_message);
  publish_backend();
  EXPECT_EQ(request_for(Json::object()).error(), "save_export needs the export's path.");
  EXPECT_EQ(request_for({{"path", 7}}).error(), "save_export needs the export's path.");
  EXPECT_EQ(request_for({{"path", "/export"}}).value().suggested_name, "Kavri Vude export");
}

// Answers what a test tells it to, once the bridge hands it a request.
class FakeExportSaver : public ExportSaver {
public:
  void save(ExportSaveRequest request, ExportSaveDone done) override {
    requests.push_back(std::move(request));
    pending = std::move(done);
  }
  std::vector<ExportSaveRequest> requests;
  ExportSaveDone pending;
};

class SaveExportCommandTest : public ExportRequestTest {
protected:
  void call(CommandBridge& bridge, std::string_view label) {
    const Json message = {
        {"name", "save_export"},
        {"args", {{"path", "/export?user_id=ana&format=json"}, {"suggested_name", "ana.json"}}}};
    bridge.handle_message(label, message.dump(), [this](std::string answer) { replies.push_back(answer); });
  }

  std::unique_ptr<SystemServices> system = make_real_system_services();
  std::unique_ptr<ProcessLauncher> processes = make_real_launcher();
  SupervisorPlatform supervisor{*system, *processes};
  FakeWindowPlatform windows;
  FakeExportSaver saver;
  std::vector<std::string> replies;
};

TEST_F(SaveExportCommandTest, AnswersOnceTheSaverHasWrittenOrFailed) {
  publish_backend();
  CommandBridge bridge{supervisor, state, windows, nullptr, &saver};
  call(bridge, "main");
  ASSERT_EQ(saver.requests.size(), 1u);
  EXPECT_EQ(saver.requests[0].address, "http://127.0.0.1:4242/export?user_id=ana&format=json");
  EXPECT_EQ(saver.requests[0].suggested_name, "ana.json");
  EXPECT_TRUE(replies.empty()) << "no answer before the person has chosen";
  saver.pending(Json{{"saved_to", "/home/ana/ana.json"}});
  EXPECT_EQ(replies, std::vector<std::string>{R"({"ok":true,"value":{"saved_to":"/home/ana/ana.json"}})"});

  call(bridge, "main");
  saver.pending(Failure{"The backend did not answer"});
  EXPECT_EQ(replies.back(), R"({"ok":false,"error":"The backend did not answer"})");
}

TEST_F(SaveExportCommandTest, IsRefusedToRunnerWindowsWithoutABackendAndWhereNothingCanSave) {
  CommandBridge with_saver{supervisor, state, windows, nullptr, &saver};
  call(with_saver, "main");
  EXPECT_EQ(replies.back(), R"({"ok":false,"error":"Kavri backend runtime is not available."})");
  publish_backend();
  call(with_saver, "runner-1");
  EXPECT_EQ(replies.back(),
            R"({"ok":false,"error":"The command save_export is not allowed in this window."})");
  EXPECT_TRUE(saver.requests.empty());
  CommandBridge without_saver{supervisor, state, windows};
  call(without_saver, "main");
  EXPECT_EQ(replies.back(), R"({"ok":false,"error":"This shell cannot save files."})");
}

} // namespace
} // namespace kavri::testing
