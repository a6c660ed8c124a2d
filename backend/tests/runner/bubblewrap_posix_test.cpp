#include "features/runner/bubblewrap_command.h"
#include "features/runner/bubblewrap_engine.h"
#include "features/runner/code_runner.h"
#include "features/runner/runner_languages.h"
#include "runner/run_events.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <thread>

using namespace kavri::runner;

namespace {

// Docker can never answer here, so every run goes to bubblewrap.
RunnerSettings bubblewrap_only() {
  RunnerSettings settings;
  settings.docker_program = "/nonexistent/docker";
  return settings;
}

struct Finished {
  std::string output;
  int exit_code = -1;
  long long duration_ms = 0;
};

Finished run_python(CodeRunner& runner, const std::string& code) {
  auto started = runner.start(*find_sandbox_language("python"), code);
  if (auto* message = std::get_if<std::string>(&started)) {
    ADD_FAILURE() << *message;
    return {};
  }
  auto run = std::get<std::shared_ptr<CodeRun>>(started);
  EXPECT_EQ(run->engine(), "bubblewrap");
  Finished finished;
  for (const auto& event : events_until_exit(*run, std::chrono::seconds(120))) {
    if (event["type"] == "output")
      finished.output += event["chunk"].get<std::string>();
    if (event["type"] == "exit") {
      finished.exit_code = event["code"];
      finished.duration_ms = event["duration_ms"];
    }
  }
  return finished;
}

class BubblewrapSandbox : public ::testing::Test {
protected:
  void SetUp() override {
    if (::access("/usr/bin/python3", X_OK) != 0)
      GTEST_SKIP() << "python3 is not installed under /usr/bin";
    auto availability = m_runner.availability_for(*find_sandbox_language("python"));
    if (!availability.available)
      GTEST_SKIP() << "bubblewrap cannot run here: " << availability.reason;
  }

  CodeRunner m_runner{bubblewrap_only()};
};

// A listener on the loopback interface of the test's own network: the
// sandbox must not reach it.
class LoopbackListener {
public:
  LoopbackListener() {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_socket, 8);
    socklen_t length = sizeof address;
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~LoopbackListener() { ::close(m_socket); }
  int port() const { return m_port; }
  bool accepted_anyone() const {
    int connection = ::accept(m_socket, nullptr, nullptr);
    if (connection < 0)
      return false;
    ::close(connection);
    return true;
  }

private:
  int m_socket = -1;
  int m_port = 0;
};

} // namespace

TEST(BubblewrapCommand, IsolatesEverythingAndBindsTheSystemReadOnly) {
  HostLayout layout{{"/usr", "/lib64"}, {{"/bin", "usr/bin"}}, {"/etc/ld.so.cache"}};
  SandboxLimits limits;
  auto arguments = bubblewrap_arguments("/usr/bin/bwrap", *find_sandbox_language("python"), limits, layout);
  auto has = [&](std::initializer_list<std::string> sequence) {
    return std::search(arguments.begin(), arguments.end(), sequence.begin(), sequence.end()) !=
           arguments.end();
  };
  for (const char* flag : {"--unshare-user", "--unshare-pid", "--unshare-net", "--unshare-ipc",
                           "--die-with-parent", "--new-session", "--disable-userns", "--clearenv"})
    EXPECT_TRUE(has({flag})) << flag;
  EXPECT_TRUE(has({"--cap-drop", "ALL"}));
  EXPECT_TRUE(has({"--uid", "65534", "--gid", "65534"}));
  EXPECT_TRUE(has({"--ro-bind", "/usr", "/usr"}));
  EXPECT_TRUE(has({"--ro-bind", "/lib64", "/lib64"}));
  EXPECT_TRUE(has({"--symlink", "usr/bin", "/bin"}));
  EXPECT_TRUE(has({"--ro-bind", "/etc/ld.so.cache", "/etc/ld.so.cache"}));
  std::uint64_t writable_total = 0;
  for (const char* path : {"/tmp", "/home", "/dev/shm"}) {
    auto place = std::find_if(arguments.begin(), arguments.end(),
                              [&](const std::string& argument) { return argument == path; });
    ASSERT_NE(place, arguments.end()) << path;
    ASSERT_GE(place - arguments.begin(), 3) << path;
    EXPECT_EQ(*(place - 1), "--tmpfs") << path;
    EXPECT_EQ(*(place - 3), "--size") << path;
    writable_total += std::stoull(*(place - 2));
  }
  EXPECT_EQ(writable_total, writable_bytes(limits));
  EXPECT_TRUE(has({"--remount-ro", "/dev", "--remount-ro", "/"}));
  // The files together hold part of the run's memory limit, and no file outgrows its place.
  EXPECT_LE(writable_total, size_in_bytes(limits.memory) / 2);
  EXPECT_LE(bubblewrap_process_limits(limits).file_bytes, size_in_bytes(limits.scratch_size) / 2);
  EXPECT_FALSE(has({"--bind"})) << "nothing of the host may be writable";
  EXPECT_EQ(arguments.back(), find_sandbox_language("python")->container_script);
  EXPECT_EQ(size_in_bytes("512m"), 512u << 20);
  EXPECT_EQ(size_in_bytes("1g"), 1u << 30);
  EXPECT_EQ(size_in_bytes("12"), 12u);
  EXPECT_EQ(size_in_bytes("lots"), 0u);
}

TEST_F(BubblewrapSandbox, RunsPythonAndReportsItsOutputAndExitCode) {
  auto finished = run_python(m_runner, "import sys\nprint('hello from the sandbox')\nsys.exit(3)\n");
  EXPECT_EQ(finished.output, "hello from the sandbox\n");
  EXPECT_EQ(finished.exit_code, 3);
}

// Each hostile program prints what it tried; every attempt must fail with the
// system's own message, and the run must end.
TEST_F(BubblewrapSandbox, ContainsHostilePrograms) {
  LoopbackListener listener;
  ::setenv("KAVRI_INSTANCE_TOKEN", "token-that-must-stay-outside", 1);
  struct Case {
    const char* what;
    std::string code;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"home folders",
       "import os\n"
       "for path in [os.path.expanduser('~/.ssh'), '/root', '/root/.ssh', '/etc/shadow', '/var', '/work']:\n"
       "    try:\n"
       "        print(path, 'READ', os.listdir(path) if os.path.isdir(path) else open(path).read(1))\n"
       "    except OSError as error:\n"
       "        print(path, 'refused:', error.strerror)\n"
       "print('home holds', os.listdir('/home'))\n",
       {"/home/runner/.ssh refused: No such file or directory", "/root refused: No such file or directory",
        "/etc/shadow refused: No such file or directory", "home holds ['runner']"}},
      {"network",
       "import socket\n"
       "for host, port in [('127.0.0.1', " +
           std::to_string(listener.port()) +
           "), ('192.0.2.1', 80)]:\n"
           "    try:\n"
           "        socket.create_connection((host, port), timeout=5)\n"
           "        print(host, 'CONNECTED')\n"
           "    except OSError as error:\n"
           "        print(host, 'refused:', error.strerror)\n",
       {"127.0.0.1 refused:", "192.0.2.1 refused: Network is unreachable"}},
      {"root and processes",
       "import os\n"
       "print('uid', os.getuid(), 'gid', os.getgid())\n"
       "try:\n"
       "    os.setuid(0)\n"
       "    print('BECAME ROOT')\n"
       "except OSError as error:\n"
       "    print('setuid refused:', error.strerror)\n"
       "try:\n"
       "    open('/usr/kavri-was-here', 'w')\n"
       "except OSError as error:\n"
       "    print('write refused:', error.strerror)\n"
       "caps = [line for line in open('/proc/self/status') if line.startswith('CapEff')]\n"
       "print(caps[0].strip())\n"
       "print('processes', len([entry for entry in os.listdir('/proc') if entry.isdigit()]))\n",
       {"uid 65534 gid 65534", "setuid refused:", "write refused: Read-only file system",
        "CapEff:\t0000000000000000", "processes "}},
      {"environment",
       "import os\nprint(sorted(os.environ))\nprint('token' in str(os.environ).lower())\n",
       {"False"}},
      {"fork bomb",
       "import os\n"
       "reader, writer = os.pipe()\n"
       "children = 0\n"
       "try:\n"
       "    while children < 100000:\n"
       "        if os.fork() == 0:\n"
       "            os.close(writer)\n"
       "            os.read(reader, 1)\n"
       "            os._exit(0)\n"
       "        children += 1\n"
       "except OSError as error:\n"
       "    print('fork refused after', children, 'children:', error.strerror)\n",
       {"fork refused after", "Resource temporarily unavailable"}},
      {"memory",
       "held = []\n"
       "try:\n"
       "    while len(held) < 4096:\n"
       "        held.append(bytearray(16 << 20))\n"
       "    print('ALLOCATED 64 GiB')\n"
       "except MemoryError:\n"
       "    print('memory refused after', len(held) * 16, 'MiB')\n",
       {"memory refused after"}},
      {"files in memory",
       "import os\n"
       "block = b'x' * (1 << 20)\n"
       "for folder in ['/', '/dev', '/dev/shm', '/tmp', '/home/runner', '/home']:\n"
       "    path = os.path.join(folder, 'filler')\n"
       "    written = 0\n"
       "    try:\n"
       "        with open(path, 'wb', buffering=0) as file:\n"
       "            while written < (600 << 20):\n"
       "                written += file.write(block)\n"
       "        print(folder, 'WROTE', written >> 20, 'MiB')\n"
       "    except OSError as error:\n"
       "        print(folder, 'refused after', written >> 20, 'MiB:', error.strerror)\n"
       "    if os.path.exists(path):\n"
       "        os.remove(path)\n",
       {"/ refused after 0 MiB: Read-only file system", "/dev refused after 0 MiB: Read-only file system",
        "/dev/shm refused after", "/tmp refused after", "/home/runner refused after", "/home refused after"}},
      {"output flood",
       "import sys\nchunk = 'x' * (1 << 20)\nfor _ in range(100):\n    sys.stdout.write(chunk)\n",
       {"Stopped: the output passed its limit of 1024 KiB."}},
  };
  for (const auto& hostile : cases) {
    SCOPED_TRACE(hostile.what);
    auto finished = run_python(m_runner, hostile.code);
    for (const auto& text : hostile.expected)
      EXPECT_NE(finished.output.find(text), std::string::npos) << finished.output.substr(0, 2000);
    for (const char* breach :
         {"READ", "CONNECTED", "BECAME ROOT", "ALLOCATED", "token-that-must-stay-outside"})
      EXPECT_EQ(finished.output.find(breach), std::string::npos) << finished.output.substr(0, 2000);
    // What was measured, for whoever reads the log.
    if (std::string(hostile.what) != "output flood")
      std::cout << "[" << hostile.what << "] " << finished.output.substr(0, 600) << "exit "
                << finished.exit_code << "\n";
  }
  EXPECT_FALSE(listener.accepted_anyone());
  ::unsetenv("KAVRI_INSTANCE_TOKEN");
}

TEST_F(BubblewrapSandbox, WallTimeEndsASleeperAndStopEndsTheWholeSandbox) {
  RunnerSettings settings = bubblewrap_only();
  settings.limits.wall_time = std::chrono::seconds(3);
  CodeRunner runner(settings);
  // A child that ignores its parent's end must go as well.
  auto finished =
      run_python(runner, "import os, time\nif os.fork() == 0:\n    time.sleep(600)\ntime.sleep(600)\n");
  EXPECT_EQ(finished.exit_code, 137);
  EXPECT_NE(finished.output.find("Stopped: the run passed its time limit of 3 s."), std::string::npos)
      << finished.output;
  EXPECT_LT(finished.duration_ms, 30000);
}

// Requests start runs on connection threads, which end when they have been
// idle a while; the run must go on until it ends by itself. The thread ends
// once the program has started, when the sandbox is wholly set up.
TEST_F(BubblewrapSandbox, ARunOutlivesTheThreadThatStartedIt) {
  std::shared_ptr<CodeRun> run;
  std::thread starter([&] {
    auto started =
        m_runner.start(*find_sandbox_language("python"),
                       "import time\nprint('started', flush=True)\ntime.sleep(3)\nprint('still here')\n");
    if (auto* message = std::get_if<std::string>(&started)) {
      ADD_FAILURE() << *message;
      return;
    }
    run = std::get<std::shared_ptr<CodeRun>>(started);
    run->events().events_from(0, std::chrono::seconds(60));
  });
  starter.join();
  ASSERT_TRUE(run);
  auto events = events_until_exit(*run, std::chrono::seconds(120));
  std::string output;
  for (const auto& event : events) {
    if (event["type"] == "output")
      output += event["chunk"].get<std::string>();
  }
  EXPECT_EQ(output, "started\nstill here\n");
  EXPECT_EQ(events.back()["code"], 0);
}

// Every event is kept until the run is forgotten, with its bookkeeping; a
// program that writes a byte at a time must not leave an event per byte.
TEST_F(BubblewrapSandbox, OutputWrittenAByteAtATimeArrivesInChunks) {
  constexpr std::size_t written = 256 * 1024;
  auto started =
      m_runner.start(*find_sandbox_language("python"),
                     "import os\nfor _ in range(" + std::to_string(written) + "):\n    os.write(1, b'x')\n");
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<CodeRun>>(started)) << std::get<std::string>(started);
  auto events = events_until_exit(*std::get<std::shared_ptr<CodeRun>>(started), std::chrono::seconds(120));
  std::size_t output_events = 0;
  std::size_t output_bytes = 0;
  for (const auto& event : events) {
    if (event["type"] == "output") {
      ++output_events;
      output_bytes += event["chunk"].get<std::string>().size();
    }
  }
  EXPECT_EQ(output_bytes, written);
  // Chunks are cut by size and by a few milliseconds of waiting, so their
  // number depends on how fast the program writes; a byte per event, or
  // the dozen a read happens to find, is far from this.
  EXPECT_GE(output_bytes / std::max<std::size_t>(output_events, 1), 128u)
      << output_events << " events for " << output_bytes << " bytes";
}
