#include "features/runner/bubblewrap_engine.h"
#include "features/runner/docker_command.h"
#include "features/tools/tool_servers.h"
#include "service/sandboxed_programs.h"
#include "store/database.h"
#include "store/migration.h"
#include "store/tool_server_repository.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace kavri::tools {
namespace {

namespace fs = std::filesystem;

const fs::path probe_source = fs::path(KAVRI_TOOL_TEST_SERVERS_DIR) / "probe_server.py";

std::string read_file(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A listening socket on the host's loopback, to see whether a sandbox reaches it.
class HostListener {
public:
  HostListener() {
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(m_socket, 4);
    socklen_t length = sizeof(address);
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~HostListener() { ::close(m_socket); }
  int port() const { return m_port; }

private:
  int m_socket = -1;
  int m_port = 0;
};

// Tool servers started for real in the bubblewrap sandbox, seen from the
// tool provider the run engine calls.
class ToolServersInBubblewrap : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/python3")) {
      GTEST_SKIP() << "python3 is not installed under /usr/bin";
    }
    auto availability = engine->availability();
    if (!availability.available) {
      GTEST_SKIP() << "bubblewrap cannot run here: " << availability.reason;
    }
    database = store::Database::open(data.path() / "tools.sqlite3");
    database->apply_migrations(store::embedded_migrations());
    sandbox.set_starter(
        [this](const service::SandboxedProgram& program) { return engine->start_program(program); });
    fs::create_directories(home.path() / ".ssh");
    std::ofstream(home.path() / ".ssh" / "id_ed25519") << "private key";
    std::ofstream(readable.path() / "notes.txt") << "granted words";
    // A backend run by root hands its sandboxes to "nobody", who must be let
    // into these folders as a person's own sandbox is into theirs.
    fs::copy_file(probe_source, installed.path() / "probe_server.py");
    for (const auto* folder : {&installed, &readable}) {
      fs::permissions(folder->path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    }
    fs::permissions(readable.path() / "notes.txt", fs::perms::others_read, fs::perm_options::add);
    fs::permissions(writable.path(), fs::perms::all, fs::perm_options::add);
    servers = std::make_unique<ToolServers>(*database, sandbox, ToolServerOptions{home.path().string()});
  }

  std::string add_probe(bool network_allowed = false) {
    store::tool_servers::ToolServerRecord record;
    record.name = "probe";
    record.transport = "stdio";
    record.command = "python3";
    record.arguments = {(installed.path() / "probe_server.py").string()};
    record.environment = {{"PROBE_SETTING", "given"}};
    record.network_allowed = network_allowed;
    record.folders = {{readable.path().string(), false}, {writable.path().string(), true}};
    return database->write([&](store::Connection& connection) {
      return store::tool_servers::add_tool_server(connection, record).id;
    });
  }

  service::ToolCallOutcome call(const std::string& server_id, const std::string& tool,
                                nlohmann::json arguments) {
    return servers->call({server_id, "probe", tool, "", "", {}}, arguments, {}, {});
  }

  std::shared_ptr<runner::BubblewrapEngine> engine =
      std::make_shared<runner::BubblewrapEngine>("bwrap", runner::SandboxLimits{});
  test_support::TemporaryDirectory data, home, installed, readable, writable;
  std::unique_ptr<store::Database> database;
  service::SandboxedPrograms sandbox;
  std::unique_ptr<ToolServers> servers;
};

TEST_F(ToolServersInBubblewrap, StartsWhenFirstCalledListsItsToolsAndStopsOnRequest) {
  auto id = add_probe();
  EXPECT_EQ(servers->state_of(id).state, "stopped");

  auto granted = call(id, "read_text", {{"path", (readable.path() / "notes.txt").string()}});
  EXPECT_FALSE(granted.is_error) << granted.text;
  EXPECT_EQ(granted.text, "granted words");
  EXPECT_EQ(servers->state_of(id).state, "running");

  std::vector<std::string> problems;
  auto tools = servers->available_tools(false, problems);
  EXPECT_EQ(tools.size(), 6u);
  EXPECT_TRUE(problems.empty());

  servers->stop(id);
  EXPECT_EQ(servers->state_of(id).state, "stopped");
  EXPECT_FALSE(call(id, "processes", nlohmann::json::object()).is_error) << "started again when needed";
}

TEST_F(ToolServersInBubblewrap, SeesOnlyWhatThePersonGrantedAndNothingOfTheBackend) {
  ::setenv("KAVRI_PROBE_BACKEND_SECRET", "never-seen", 1);
  HostListener listener;
  auto id = add_probe();

  struct Case {
    const char* what;
    const char* tool;
    nlohmann::json arguments;
    bool allowed;
  };
  const Case cases[] = {
      {"a key in the home folder",
       "read_text",
       {{"path", (home.path() / ".ssh" / "id_ed25519").string()}},
       false},
      {"a write to a read-only grant",
       "write_text",
       {{"path", (readable.path() / "new.txt").string()}, {"text", "x"}},
       false},
      {"a write to a read-write grant",
       "write_text",
       {{"path", (writable.path() / "new.txt").string()}, {"text", "kept"}},
       true},
      {"the host's loopback without network",
       "connect",
       {{"host", "127.0.0.1"}, {"port", listener.port()}},
       false},
  };
  for (const auto& test_case : cases) {
    auto outcome = call(id, test_case.tool, test_case.arguments);
    EXPECT_EQ(!outcome.is_error, test_case.allowed) << test_case.what << ": " << outcome.text;
  }
  EXPECT_EQ(read_file(writable.path() / "new.txt"), "kept");

  auto environment = call(id, "environment", nlohmann::json::object()).text;
  EXPECT_NE(environment.find("PROBE_SETTING=given"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("KAVRI_PROBE_BACKEND_SECRET"), std::string::npos) << environment;
  EXPECT_EQ(environment.find(home.path().string()), std::string::npos) << environment;

  auto processes = call(id, "processes", nlohmann::json::object()).text;
  EXPECT_EQ(processes.find(std::to_string(::getpid())), std::string::npos)
      << "the backend's processes are not visible: " << processes;
  ::unsetenv("KAVRI_PROBE_BACKEND_SECRET");
}

TEST_F(ToolServersInBubblewrap, AServerTakingMoreMemoryThanACodeRunMayIsRefusedAndGoesOn) {
  auto id = add_probe();
  auto modest = call(id, "allocate", {{"mib", 64}});
  EXPECT_FALSE(modest.is_error) << modest.text;
  auto greedy = call(id, "allocate", {{"mib", 1024}});
  EXPECT_TRUE(greedy.is_error) << greedy.text;
  EXPECT_NE(greedy.text.find("MemoryError"), std::string::npos) << greedy.text;
  EXPECT_FALSE(call(id, "processes", nlohmann::json::object()).is_error) << "the server still answers";
}

TEST_F(ToolServersInBubblewrap, ReachesTheNetworkOnlyWhenAllowed) {
  HostListener listener;
  auto id = add_probe(true);
  auto outcome = call(id, "connect", {{"host", "127.0.0.1"}, {"port", listener.port()}});
  EXPECT_FALSE(outcome.is_error) << outcome.text;
}

TEST_F(ToolServersInBubblewrap, AServerThatDiesAtOnceFailsWithItsLastWords) {
  auto id = database->write([&](store::Connection& connection) {
    store::tool_servers::ToolServerRecord record;
    record.name = "broken";
    record.transport = "stdio";
    record.command = "python3";
    record.arguments = {"-c", "import sys; sys.stderr.write('missing settings file\\n'); sys.exit(3)"};
    return store::tool_servers::add_tool_server(connection, record).id;
  });
  auto state = servers->start(id);
  EXPECT_EQ(state.state, "failed");
  EXPECT_NE(state.detail.find("missing settings file"), std::string::npos) << state.detail;

  std::vector<std::string> problems;
  EXPECT_TRUE(servers->available_tools(true, problems).empty());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("\"broken\""), std::string::npos) << problems[0];
}

} // namespace
} // namespace kavri::tools
