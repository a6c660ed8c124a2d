#include "features/tools/tool_server_settings.h"
#include "common/domain_error.h"
#include "features/tools/installed_folders.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kavri::tools {
namespace {

namespace fs = std::filesystem;

TEST(ToolServerSettings, RefusesWhatCannotBeStartedOrWouldOpenTooMuch) {
  test_support::TemporaryDirectory folder;
  const std::string existing = folder.path().string();
  struct Case {
    const char* what;
    nlohmann::json body;
    const char* detail_part;
  };
  const Case cases[] = {
      {"no name", {{"command", "python3"}}, "\"name\" is required"},
      {"a blank name", {{"name", "  "}, {"command", "python3"}}, "needs a name"},
      {"no command", {{"name", "files"}}, "\"command\" is required"},
      {"an unknown program", {{"name", "files"}, {"command", "no-such-program-here"}}, "was not found"},
      {"a relative path", {{"name", "files"}, {"command", "bin/server"}}, "was not found"},
      {"an unknown transport", {{"name", "files"}, {"transport", "ws"}}, "\"transport\""},
      {"a remote URL",
       {{"name", "web"}, {"transport", "http"}, {"url", "http://example.com/mcp"}},
       "this machine"},
      {"https to loopback",
       {{"name", "web"}, {"transport", "http"}, {"url", "https://127.0.0.1/mcp"}},
       "this machine"},
      {"a look-alike host",
       {{"name", "web"}, {"transport", "http"}, {"url", "http://127.0.0.1.example.com/"}},
       "this machine"},
      {"a bad variable name",
       {{"name", "files"}, {"command", "python3"}, {"environment", {{{"name", "A-B"}, {"value", "1"}}}}},
       "not a variable name"},
      {"arguments that are not text",
       {{"name", "files"}, {"command", "python3"}, {"arguments", {1}}},
       "arguments"},
      {"a relative folder",
       {{"name", "files"},
        {"command", "python3"},
        {"folders", {{{"path", "docs"}, {"access", "read_only"}}}}},
       "not a folder"},
      {"a missing folder",
       {{"name", "files"},
        {"command", "python3"},
        {"folders", {{{"path", existing + "/missing"}, {"access", "read_only"}}}}},
       "not a folder"},
      {"the whole file system",
       {{"name", "files"},
        {"command", "python3"},
        {"folders", {{{"path", folder.path().root_path().string()}, {"access", "read_write"}}}}},
       "whole file system"},
      {"an unknown access",
       {{"name", "files"}, {"command", "python3"}, {"folders", {{{"path", existing}, {"access", "all"}}}}},
       "\"access\""},
      {"network as text",
       {{"name", "files"}, {"command", "python3"}, {"network_allowed", "yes"}},
       "network_allowed"},
  };
  for (const auto& test_case : cases) {
    try {
      settings_from_body(test_case.body);
      ADD_FAILURE() << test_case.what << " was accepted";
    } catch (const common::DomainError& error) {
      EXPECT_EQ(error.kind(), common::ErrorKind::invalid) << test_case.what;
      EXPECT_NE(error.detail().find(test_case.detail_part), std::string::npos)
          << test_case.what << ": " << error.detail();
    }
  }
}

} // namespace
} // namespace kavri::tools
