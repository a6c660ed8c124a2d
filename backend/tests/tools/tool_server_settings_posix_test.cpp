// What a command server may see through links: the sandbox that contains
// those servers is bubblewrap, and Windows starts no server command at all.
#include "common/domain_error.h"
#include "features/tools/installed_folders.h"
#include "features/tools/tool_server_settings.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kavri::tools {
namespace {

namespace fs = std::filesystem;

TEST(ToolServerSettings, KeepsWhatItWasGivenWithFoldersMadeCanonical) {
  test_support::TemporaryDirectory folder;
  fs::create_directory(folder.path() / "docs");
  fs::create_directory_symlink(folder.path() / "docs", folder.path() / "link");
  auto record = settings_from_body(
      {{"name", " files "},
       {"command", "python3"},
       {"arguments", {"-m", "server with spaces"}},
       {"environment", {{{"name", "API_KEY"}, {"value", "k=v"}}}},
       {"network_allowed", true},
       {"folders", {{{"path", (folder.path() / "link").string()}, {"access", "read_write"}}}}});
  EXPECT_EQ(record.name, "files");
  EXPECT_EQ(record.transport, "stdio");
  EXPECT_EQ(record.arguments, (std::vector<std::string>{"-m", "server with spaces"}));
  ASSERT_EQ(record.environment.size(), 1u);
  EXPECT_EQ(record.environment[0].second, "k=v");
  EXPECT_TRUE(record.network_allowed);
  ASSERT_EQ(record.folders.size(), 1u);
  EXPECT_EQ(record.folders[0].path, fs::canonical(folder.path() / "docs").string());
  EXPECT_TRUE(record.folders[0].writable);

  for (const char* url : {"http://127.0.0.1:3001/mcp", "http://localhost:8080/", "http://[::1]:9/x"}) {
    EXPECT_TRUE(is_loopback_url(url)) << url;
  }
}

TEST(InstalledFolders, ShowsAServerItsPackageButNeverTheHomeFolderOrItsHiddenParts) {
  test_support::TemporaryDirectory root;
  const auto home = root.path() / "home";
  const auto package = home / "tools" / "node_modules" / "@scope" / "server" / "dist";
  fs::create_directories(package);
  fs::create_directories(home / "tools" / "node_modules" / ".bin");
  fs::create_directories(home / ".ssh");
  fs::create_directories(root.path() / "opt" / "server");
  for (const auto& file : {package / "index.js", home / "loose.py", home / ".ssh" / "key.py",
                           root.path() / "opt" / "server" / "main.py"}) {
    std::ofstream(file) << "";
  }
  fs::create_symlink(package / "index.js", home / "tools" / "node_modules" / ".bin" / "server");

  struct Case {
    const char* what;
    std::string argument;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a script in a package: its outermost node_modules",
       (package / "index.js").string(),
       {(home / "tools" / "node_modules").string()}},
      {"a link into a package: the same",
       (home / "tools" / "node_modules" / ".bin" / "server").string(),
       {(home / "tools" / "node_modules").string()}},
      {"a file right in the home folder: that file alone",
       (home / "loose.py").string(),
       {(home / "loose.py").string()}},
      {"a file under a hidden folder of home: nothing", (home / ".ssh" / "key.py").string(), {}},
      {"a file elsewhere: its folder",
       (root.path() / "opt" / "server" / "main.py").string(),
       {(root.path() / "opt" / "server").string()}},
      {"a system file: nothing, every sandbox sees it", "/usr/bin/env", {}},
      {"not a path: nothing", "--verbose", {}},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(installed_folders_for("/usr/bin/node", {test_case.argument}, home.string()), test_case.expected)
        << test_case.what;
  }
}

} // namespace
} // namespace kavri::tools
