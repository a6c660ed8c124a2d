#include "service/tool_box.h"

#include "store/migration.h"
#include "store/tool_switch_repository.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kavri::service {
namespace {

// A provider of two tools on one server whose calls answer what the test set.
class FakeProvider : public ToolProvider {
public:
  std::vector<ToolSpecification> available_tools(bool start_servers,
                                                 std::vector<std::string>& problems) override {
    started_servers = started_servers || start_servers;
    if (failing) {
      problems.push_back("Files: the server exited.");
      return {};
    }
    return {{"files", "Files", "read_file", "Read a file", "", nlohmann::json::object()},
            {"files", "Files", "write_file", "", "", nlohmann::json::object()}};
  }
  bool provides(std::string_view server_id) const override { return server_id == "files"; }
  ToolCallOutcome call(const ToolSpecification& tool, const nlohmann::json& arguments, std::stop_token,
                       const std::function<void(const ToolProgress&)>&) override {
    if (throws) {
      throw std::runtime_error("the pipe broke");
    }
    last_call = tool.name + " " + arguments.dump();
    return {answer, false, 0};
  }

  bool started_servers = false;
  bool failing = false;
  bool throws = false;
  std::string answer = "done";
  std::string last_call;
};

class ToolBoxTest : public ::testing::Test {
protected:
  ToolBoxTest() {
    database = store::Database::open(directory.path() / store::Database::file_name);
    database->apply_migrations(store::embedded_migrations());
    box = std::make_unique<ToolBox>(*database);
    box->add_provider(provider);
  }

  ToolCallOutcome call(const std::string& tool_name) {
    return box->call({"files", "Files", tool_name, "", "", {}}, {{"path", "a.txt"}}, {}, {});
  }

  test_support::TemporaryDirectory directory;
  std::unique_ptr<store::Database> database;
  std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
  std::unique_ptr<ToolBox> box;
};

TEST_F(ToolBoxTest, EnabledToolsLeaveOutSwitchedOffOnesAndOnlyThenStartServers) {
  EXPECT_EQ(box->known_tools("files").size(), 2u);
  EXPECT_FALSE(provider->started_servers) << "known_tools never starts a server";
  EXPECT_TRUE(box->known_tools("elsewhere").empty());

  database->write([](store::Connection& connection) {
    store::set_tool_enabled(connection, "files", "write_file", false);
  });
  std::vector<std::string> problems;
  const auto enabled = box->enabled_tools(problems);
  EXPECT_TRUE(provider->started_servers);
  ASSERT_EQ(enabled.size(), 1u);
  EXPECT_EQ(enabled[0].name, "read_file");
  EXPECT_TRUE(problems.empty());
  EXPECT_FALSE(box->is_enabled("files", "write_file"));
  EXPECT_TRUE(box->is_enabled("files", "read_file")) << "a tool without a switch is enabled";

  database->write([](store::Connection& connection) { store::forget_server(connection, "files"); });
  EXPECT_TRUE(box->is_enabled("files", "write_file"));

  provider->failing = true;
  EXPECT_TRUE(box->enabled_tools(problems).empty());
  EXPECT_EQ(problems, std::vector<std::string>{"Files: the server exited."});
}

TEST_F(ToolBoxTest, CallsReachTheProviderAndEveryFailureIsAnErrorResult) {
  EXPECT_EQ(call("read_file").text, "done");
  EXPECT_EQ(provider->last_call, "read_file {\"path\":\"a.txt\"}");

  database->write([](store::Connection& connection) {
    store::set_tool_enabled(connection, "files", "write_file", false);
  });
  provider->last_call.clear();
  const auto switched_off = call("write_file");
  EXPECT_TRUE(switched_off.is_error);
  EXPECT_TRUE(provider->last_call.empty()) << "a switched-off tool is never called";

  provider->throws = true;
  const auto thrown = call("read_file");
  EXPECT_TRUE(thrown.is_error);
  EXPECT_NE(thrown.text.find("the pipe broke"), std::string::npos);

  const auto unknown = box->call({"gone", "Gone", "read_file", "", "", {}}, {}, {}, {});
  EXPECT_TRUE(unknown.is_error);
}

TEST_F(ToolBoxTest, AResultOverTheLimitIsCutAtACharacterWithANoteAndItsWholeSize) {
  // "é" is two bytes; the limit falls inside one of them.
  provider->answer = "a" + std::string(tool_result_limit_bytes, 'x');
  provider->answer.replace(tool_result_limit_bytes - 1, 2, "é");
  const auto outcome = call("read_file");
  EXPECT_EQ(outcome.size_bytes, provider->answer.size());
  EXPECT_EQ(outcome.text.substr(0, tool_result_limit_bytes - 1),
            provider->answer.substr(0, tool_result_limit_bytes - 1));
  EXPECT_EQ(outcome.text.substr(tool_result_limit_bytes - 1, 1), "\n") << "the cut never splits a character";
  EXPECT_NE(outcome.text.find("result cut"), std::string::npos);

  provider->answer = std::string(tool_result_limit_bytes, 'x');
  EXPECT_EQ(call("read_file").text, provider->answer) << "a result at the limit is whole";
}

} // namespace
} // namespace kavri::service
