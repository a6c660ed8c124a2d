#include "features/runner/run_code_tool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace kavri::runner;

namespace {

class RunCodeToolInBubblewrapTest : public ::testing::Test {
protected:
  void SetUp() override {
    RunnerSettings settings;
    // Docker can never answer here, so every run goes to bubblewrap.
    settings.docker_program = "/nonexistent/docker";
    m_runner = std::make_shared<CodeRunner>(settings);
    const auto availability = m_runner->availability_for(*find_sandbox_language("bash"));
    if (!availability.available) {
      GTEST_SKIP() << "bubblewrap cannot run bash here: " << availability.reason;
    }
    m_tool = std::make_unique<RunCodeTool>(m_runner);
    std::vector<std::string> problems;
    const auto tools = m_tool->available_tools(false, problems);
    ASSERT_EQ(tools.size(), 1u);
    m_specification = tools[0];
  }

  kavri::service::ToolCallOutcome call(const nlohmann::json& arguments, std::stop_token stop = {}) {
    return m_tool->call(m_specification, arguments, std::move(stop), {});
  }

  std::shared_ptr<CodeRunner> m_runner;
  std::unique_ptr<RunCodeTool> m_tool;
  kavri::service::ToolSpecification m_specification;
};

TEST_F(RunCodeToolInBubblewrapTest, IsTheBuiltInToolForTheInstalledLanguages) {
  EXPECT_EQ(m_specification.server_id, "built_in");
  EXPECT_EQ(m_specification.server_name, "Kavri Vude");
  EXPECT_EQ(m_specification.name, "run_code");
  EXPECT_EQ(m_specification.title, "Run code");
  const auto& languages = m_specification.input_schema.at("properties").at("language").at("enum");
  EXPECT_NE(std::find(languages.begin(), languages.end(), "bash"), languages.end());
  EXPECT_EQ(m_specification.input_schema.at("required"), nlohmann::json({"language", "code"}));
  EXPECT_TRUE(m_tool->provides("built_in"));
  EXPECT_FALSE(m_tool->provides("files"));
}

TEST_F(RunCodeToolInBubblewrapTest, AnswersTheExitCodeAndBothOutputsAsText) {
  const auto outcome = call({{"language", "bash"}, {"code", "echo out; echo err >&2; exit 3"}});
  EXPECT_FALSE(outcome.is_error) << outcome.text;
  EXPECT_EQ(outcome.text, "exit code: 3\nstdout:\nout\nstderr:\nerr\n");
  EXPECT_EQ(outcome.size_bytes, outcome.text.size());
}

TEST_F(RunCodeToolInBubblewrapTest, BadArgumentsAreErrorResultsAndNothingRuns) {
  for (const auto& arguments :
       {nlohmann::json({{"language", "cobol"}, {"code", "x"}}),
        nlohmann::json({{"language", "bash"}, {"code", "  "}}), nlohmann::json::object()}) {
    const auto outcome = call(arguments);
    EXPECT_TRUE(outcome.is_error) << arguments.dump();
    EXPECT_FALSE(outcome.text.empty());
  }
}

TEST_F(RunCodeToolInBubblewrapTest, StopEndsARunningProgramPromptly) {
  std::stop_source stop;
  auto calling = std::async(std::launch::async, [&] {
    return call({{"language", "bash"}, {"code", "sleep 300"}}, stop.get_token());
  });
  stop.request_stop();
  ASSERT_EQ(calling.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the sleep is not waited for";
  EXPECT_TRUE(calling.get().is_error);
}

} // namespace
