#include "features_contract.h"
#include "support/wait_until.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using kavri::features_contract::FeaturesContract;

namespace {

const std::filesystem::path stand_in_folder =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "runner" / "stand-in";

std::string path_with_stand_in() {
  const char* path = std::getenv("PATH");
  return stand_in_folder.string() + ":" + (path ? path : "");
}

// The backend finds the stand-in docker first on its PATH.
class RunnerContract : public FeaturesContract {
protected:
  RunnerContract()
      : FeaturesContract({{"PATH", path_with_stand_in()}, {"KAVRI_STAND_IN_LOG", log_folder()}}) {}

  // Shared by the tests of this program and removed when it exits.
  static std::string log_folder() {
    static const kavri::test_support::TemporaryDirectory folder;
    return folder.path().string();
  }

  std::string start(const std::string& language, const std::string& code) {
    auto answer = client().post("/runner/exec", {{"language", language}, {"code", code}});
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_TRUE(answer.json()["vnc_url"].is_null());
    return answer.json().value("run_id", "");
  }

  static bool has_exit(const std::vector<nlohmann::json>& events) {
    return !events.empty() && events.back()["type"] == "exit";
  }
};

// A PATH with neither a Docker CLI nor bubblewrap on it.
class RunnerWithoutEngines : public FeaturesContract {
protected:
  RunnerWithoutEngines() : FeaturesContract({{"PATH", empty_folder()}}) {}

  static std::string empty_folder() {
    static const kavri::test_support::TemporaryDirectory folder;
    return folder.path().string();
  }
};

// Docker's engine is down, so runs go to bubblewrap with the host's python3.
class RunnerWithBubblewrap : public FeaturesContract {
protected:
  RunnerWithBubblewrap()
      : FeaturesContract({{"PATH", path_with_stand_in()}, {"KAVRI_STAND_IN_ENGINE", "down"}}) {}

  static bool has_exit(const std::vector<nlohmann::json>& events) {
    return !events.empty() && events.back()["type"] == "exit";
  }

  void skip_without_bubblewrap() {
    auto status = client().get("/runner/status?language=python");
    ASSERT_EQ(status.status, 200) << status.body;
    if (status.json()["available"] != true) {
      GTEST_SKIP() << "bubblewrap cannot run python here: " << status.json()["reason"];
    }
  }
};

struct ProcessState {
  pid_t parent = 0;
  char state = '?';
};

// The parent and state of a process, from /proc; state '?' when it is gone.
ProcessState process_state(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line) || line.rfind(')') == std::string::npos) {
    return {};
  }
  // The command name may hold spaces and parentheses; the fields after its last ')' do not.
  std::istringstream fields(line.substr(line.rfind(')') + 1));
  ProcessState process;
  fields >> process.state >> process.parent;
  return process;
}

std::set<pid_t> descendants_of(pid_t ancestor) {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") == std::string::npos) {
      const pid_t pid = std::stoi(name);
      parents[pid] = process_state(pid).parent;
    }
  }
  std::set<pid_t> found{ancestor};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if (found.contains(parent) && found.insert(pid).second) {
        grew = true;
      }
    }
  }
  found.erase(ancestor);
  return found;
}

// Gone, or a zombie nobody has reaped yet: either way nothing runs any more.
bool has_ended(pid_t pid) {
  const char state = process_state(pid).state;
  return state == '?' || state == 'Z' || state == 'X';
}

} // namespace

TEST_F(RunnerWithoutEngines, ReportsWhyTheSandboxIsUnavailable) {
  auto status = client().get("/runner/status");
  ASSERT_EQ(status.status, 200) << status.body;
  EXPECT_EQ(status.json()["available"], false);
  EXPECT_FALSE(status.json().contains("engine"));
  std::string reason = status.json()["reason"];
  EXPECT_NE(reason.find("Docker command-line tool (docker) was not found"), std::string::npos) << reason;
  EXPECT_NE(reason.find("Bubblewrap (bwrap) was not found"), std::string::npos) << reason;

  auto refused = client().post("/runner/exec", {{"language", "python"}, {"code", "print(1)"}});
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.detail(), reason);
}

TEST_F(RunnerWithBubblewrap, RunsPythonOnTheHostInBubblewrapWhenDockerIsDown) {
  auto status = client().get("/runner/status?language=python");
  ASSERT_EQ(status.status, 200) << status.body;
  if (status.json()["available"] != true) {
    GTEST_SKIP() << "bubblewrap cannot run python here: " << status.json()["reason"];
  }
  EXPECT_EQ(status.json()["engine"], "bubblewrap");
  EXPECT_EQ(client().get("/runner/status").json()["engine"], "bubblewrap");

  auto started = client().post("/runner/exec",
                               {{"language", "py"}, {"code", "import sys\nprint(6 * 7)\nsys.exit(5)\n"}});
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_EQ(started.json()["engine"], "bubblewrap");
  auto stream =
      client().read_events("/runner/stream/" + started.json()["run_id"].get<std::string>(), has_exit);
  ASSERT_TRUE(has_exit(stream.events)) << stream.raw_text;
  ASSERT_GE(stream.events.size(), 2u);
  EXPECT_EQ(stream.events.front()["chunk"], "42\n");
  EXPECT_EQ(stream.events.back()["code"], 5);
}

// The shell ends a backend with SIGKILL: nothing of its sandboxes may outlive it.
TEST_F(RunnerWithBubblewrap, ASandboxDiesWithItsKilledBackend) {
  skip_without_bubblewrap();
  if (IsSkipped()) {
    return;
  }
  auto started = client().post("/runner/exec", {{"language", "python"},
                                                {"code",
                                                 "import os, time\nif os.fork() == 0:\n    time.sleep(600)\n"
                                                 "print('started', flush=True)\ntime.sleep(600)\n"}});
  ASSERT_EQ(started.status, 200) << started.body;
  auto stream = client().read_events("/runner/stream/" + started.json()["run_id"].get<std::string>(),
                                     [](const std::vector<nlohmann::json>& events) {
                                       return !events.empty() && events.back()["type"] == "output";
                                     });
  ASSERT_FALSE(stream.events.empty()) << stream.raw_text;
  ASSERT_EQ(stream.events.front()["chunk"], "started\n");

  const auto sandbox = descendants_of(m_backend.pid());
  // bwrap, the sandbox's first process, the shell, python and its child.
  ASSERT_GE(sandbox.size(), 4u);
  m_backend.kill();
  EXPECT_TRUE(kavri::test_support::wait_until([&] {
    return std::all_of(sandbox.begin(), sandbox.end(), has_ended);
  })) << "a sandbox process outlived the backend";
}

TEST_F(RunnerContract, StreamsOutputThenOneExitEvent) {
  auto status = client().get("/runner/status");
  ASSERT_EQ(status.json()["available"], true) << status.body;
  EXPECT_EQ(status.json()["engine"], "docker");
  EXPECT_EQ(status.json()["languages"].size(), 19u);

  std::string run_id = start("python", "print('hi') STAND_IN_STDERR STAND_IN_EXIT=4");
  auto stream = client().read_events("/runner/stream/" + run_id, has_exit);
  ASSERT_TRUE(has_exit(stream.events)) << stream.raw_text;
  std::string stdout_text;
  std::string stderr_text;
  for (const auto& event : stream.events) {
    if (event["type"] == "output") {
      (event["stream"] == "stdout" ? stdout_text : stderr_text) += event["chunk"].get<std::string>();
    }
  }
  EXPECT_EQ(stdout_text, "print('hi') STAND_IN_STDERR STAND_IN_EXIT=4");
  EXPECT_EQ(stderr_text, "to stderr\n");
  EXPECT_EQ(stream.events.back()["code"], 4);
  EXPECT_TRUE(stream.events.back()["duration_ms"].is_number());

  auto replay = client().read_events("/runner/stream/" + run_id);
  EXPECT_TRUE(replay.ended_by_server) << "a finished run replays and ends";
  EXPECT_EQ(replay.events, stream.events);
}

TEST_F(RunnerContract, StopEndsTheStreamWithAnExitEvent) {
  std::string run_id = start("bash", "STAND_IN_HANG");
  auto stream =
      client().read_events("/runner/stream/" + run_id, [&](const std::vector<nlohmann::json>& events) {
        for (const auto& event : events) {
          if (event["type"] == "output" &&
              event["chunk"].get<std::string>().find("started") != std::string::npos) {
            return true;
          }
        }
        return false;
      });
  ASSERT_FALSE(has_exit(stream.events)) << stream.raw_text;

  auto stopped = client().post("/runner/stop/" + run_id);
  EXPECT_EQ(stopped.status, 200) << stopped.body;
  auto rest = client().read_events("/runner/stream/" + run_id, has_exit);
  ASSERT_TRUE(has_exit(rest.events)) << rest.raw_text;
  EXPECT_EQ(rest.events.back()["code"], 137);
  EXPECT_EQ(client().post("/runner/stop/" + run_id).status, 200) << "stopping a finished run is harmless";
}

TEST_F(RunnerContract, RefusesUnknownLanguagesHtmlAndUnknownRuns) {
  struct Case {
    nlohmann::json body;
    int status;
    const char* detail_part;
  };
  const Case cases[] = {
      {{{"language", "html"}, {"code", "<p>hi</p>"}}, 422, "HTML"},
      {{{"language", "cobol"}, {"code", "DISPLAY 'HI'."}}, 422, "cobol"},
      {{{"language", "python"}, {"code", "   "}}, 422, "code"},
      {{{"language", "python"}}, 422, "code"},
      {{{"code", "print(1)"}}, 422, "language"},
  };
  for (const Case& test : cases) {
    auto answer = client().post("/runner/exec", test.body);
    EXPECT_EQ(answer.status, test.status) << test.body.dump() << ": " << answer.body;
    EXPECT_NE(answer.detail().find(test.detail_part), std::string::npos) << answer.detail();
  }
  EXPECT_EQ(client().get("/runner/stream/run-unknown").status, 404);
  EXPECT_EQ(client().post("/runner/stop/run-unknown").status, 404);
}
