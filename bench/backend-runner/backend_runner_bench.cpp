// Two loads on the code runner, with Docker's engine down so that runs go to
// bubblewrap: many runs started at once that outlast the backend's idle
// connection threads (how many end by themselves), and many finished runs
// that wrote their output a byte at a time (what the backend then holds).
#include "support/child_process.h"
#include "support/free_port.h"
#include "support/temporary_directory.h"
#include "support/wait_until.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;

constexpr const char* token = "bench-instance-token";

httplib::Headers token_header() { return {{"X-Kavri-Instance-Token", token}}; }

std::optional<std::string> start_run(int port, const std::string& code) {
  httplib::Client client("127.0.0.1", port);
  auto answer = client.Post("/runner/exec", token_header(),
                            Json{{"language", "python"}, {"code", code}}.dump(), "application/json");
  if (!answer || answer->status != 200) {
    std::cerr << "start refused: " << (answer ? answer->body : "no answer") << "\n";
    return std::nullopt;
  }
  return Json::parse(answer->body)["run_id"].get<std::string>();
}

// The run's exit code once it has ended (its stream then replays and ends), or nothing.
std::optional<int> exit_code(int port, const std::string& run_id) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(std::chrono::seconds(120));
  auto answer = client.Get("/runner/stream/" + run_id, token_header());
  if (!answer || answer->status != 200) {
    return std::nullopt;
  }
  std::optional<int> code;
  std::size_t position = 0;
  while ((position = answer->body.find("data: ", position)) != std::string::npos) {
    position += 6;
    auto event = Json::parse(answer->body.substr(position, answer->body.find('\n', position) - position),
                             nullptr, false);
    if (event.is_object() && event.value("type", "") == "exit") {
      code = event["code"].get<int>();
    }
  }
  return code;
}

std::size_t resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stoul(line.substr(6));
    }
  }
  return 0;
}

// Started all at once, each from its own connection, then left alone until
// they should have ended, so the connections' threads have gone idle meanwhile.
void concurrent_runs(int port, int count, int seconds) {
  std::vector<std::optional<std::string>> run_ids(count);
  std::vector<std::thread> starters;
  for (int index = 0; index < count; ++index) {
    starters.emplace_back([&, index] {
      run_ids[index] =
          start_run(port, "import time\ntime.sleep(" + std::to_string(seconds) + ")\nprint('done')\n");
    });
  }
  for (auto& starter : starters) {
    starter.join();
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds + 5));
  std::map<std::string, int> endings;
  for (const auto& run_id : run_ids) {
    auto code = run_id ? exit_code(port, *run_id) : std::nullopt;
    endings[code ? "exit " + std::to_string(*code) : "no exit"] += 1;
  }
  std::printf("%d concurrent runs of %d s:", count, seconds);
  for (const auto& [ending, times] : endings) {
    std::printf(" %s x%d;", ending.c_str(), times);
  }
  std::printf("\n");
}

// Two at a time, to keep a small machine responsive; each writes just under
// the output limit, a byte per write.
void byte_at_a_time_runs(int port, pid_t backend, int count) {
  const std::string code = "import os\nfor _ in range(1000000):\n    os.write(1, b'x')\n";
  std::printf("backend resident before: %zu KiB\n", resident_kib(backend));
  int ended_well = 0;
  for (int index = 0; index < count; index += 2) {
    auto first = start_run(port, code);
    auto second = index + 1 < count ? start_run(port, code) : std::nullopt;
    for (const auto& run_id : {first, second}) {
      if (run_id && exit_code(port, *run_id) == 0) {
        ++ended_well;
      }
    }
  }
  std::printf("%d byte-at-a-time runs of 1,000,000 bytes, %d ended with exit 0\n", count, ended_well);
  std::printf("backend resident after: %zu KiB\n", resident_kib(backend));
}

} // namespace

int main(int argc, char** argv) {
  const int concurrent = argc > 1 ? std::stoi(argv[1]) : 20;
  const int seconds = argc > 2 ? std::stoi(argv[2]) : 25;
  const int byte_runs = argc > 3 ? std::stoi(argv[3]) : 32;

  const kavri::test_support::TemporaryDirectory folder;
  const int port = kavri::test_support::find_free_port();
  const char* path = std::getenv("PATH");
  const kavri::test_support::ChildProcess backend(
      KAVRI_BACKEND_EXECUTABLE, {"--host", "127.0.0.1", "--port", std::to_string(port)},
      {{"KAVRI_INSTANCE_TOKEN", token},
       {"KAVRI_DATA_DIR", (folder.path() / "runtime").string()},
       {"PATH", std::string(KAVRI_STAND_IN_FOLDER) + ":" + (path ? path : "")},
       {"KAVRI_STAND_IN_ENGINE", "down"},
       {"KAVRI_STAND_IN_LOG", folder.path().string()}},
      folder.path() / "backend-output.log");
  httplib::Client client("127.0.0.1", port);
  if (!kavri::test_support::wait_until(
          [&] { return static_cast<bool>(client.Get("/status", token_header())); })) {
    std::cerr << "the backend did not start\n";
    return 1;
  }
  if (concurrent > 0) {
    concurrent_runs(port, concurrent, seconds);
  }
  if (byte_runs > 0) {
    byte_at_a_time_runs(port, backend.id(), byte_runs);
  }
  return 0;
}
