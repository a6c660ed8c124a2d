// Seconds and the backend's peak resident memory for exporting a profile
// (JSON and Markdown), importing the JSON into a new profile, and exporting
// that one again, through the real backend over HTTP. The data is a database
// search-benchmark --keep left behind (profile "bench"). With --backup-of-mib
// it times a backup by hand of the database grown to that size instead.
#include "store/database.h"
#include "support/child_process.h"
#include "support/free_port.h"
#include "support/wait_until.h"

#include <httplib.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace kavri;

const char* usage =
    "usage: export-benchmark --data-root FOLDER [--user ID] [--backup-of-mib N]\n"
    "  FOLDER holds a kavri.sqlite3, such as the one search-benchmark --keep leaves.\n"
    "  --backup-of-mib N grows the database to N MiB (a table of random bytes of its own) and times\n"
    "  POST /backups until the backup is done, instead of export and import.\n";

// A "VmHWM:   1234 kB" line of the process's status file, in MiB.
double status_mebibytes(pid_t process, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) {
      return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
  }
  return 0;
}

// Seconds the process has run on a processor, its own and the kernel's for
// it: on a busy machine a truer figure of the work than the clock's.
double processor_seconds(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command name, which may hold spaces, closed by ')'.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long user = 0;
  unsigned long long system = 0;
  for (int number = 3; fields >> field; ++number) {
    if (number == 14) {
      user = std::stoull(field);
    } else if (number == 15) {
      system = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Starts the next peak from the memory the process holds now.
void reset_peak(pid_t process) {
  std::ofstream clear("/proc/" + std::to_string(process) + "/clear_refs");
  clear << "5";
}

struct Phase {
  pid_t process;
  const char* label;
  Clock::time_point started = Clock::now();
  double processor_at_start = processor_seconds(process);

  Phase(pid_t process_id, const char* name) : process(process_id), label(name) { reset_peak(process); }

  void report(std::size_t bytes, int status, const char* bytes_are = "of body") const {
    std::printf(
        "%-34s %7.2f s (backend processor %6.2f s)   backend peak RSS %7.1f MiB   %8.1f MiB %s   "
        "status %d\n",
        label, std::chrono::duration<double>(Clock::now() - started).count(),
        processor_seconds(process) - processor_at_start, status_mebibytes(process, "VmHWM"),
        static_cast<double>(bytes) / (1024.0 * 1024.0), bytes_are, status);
  }
};

// A backup copies every page, whatever it holds: random bytes in a table of
// their own make the size without the hours of writing that many messages.
void grow_database(const std::filesystem::path& file, std::int64_t mebibytes) {
  auto database = store::Database::open(file);
  database->write([&](store::Connection& connection) {
    connection.execute("CREATE TABLE IF NOT EXISTS benchmark_padding (bytes BLOB)");
    auto size =
        connection.prepare("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
    size.step();
    const std::int64_t missing = mebibytes - size.integer(0) / (1024 * 1024);
    if (missing > 0) {
      connection
          .prepare(
              "WITH RECURSIVE counter(number) AS (SELECT 1 UNION ALL SELECT number + 1 FROM counter "
              "WHERE number < ?1) INSERT INTO benchmark_padding SELECT randomblob(1048576) FROM counter")
          .bind(1, missing)
          .run();
    }
  });
}

void back_up(httplib::Client& client, pid_t process) {
  Phase phase(process, "POST /backups until done");
  auto answer = client.Post("/backups");
  if (!answer || answer->status != 202) {
    phase.report(0, answer ? answer->status : 0);
    return;
  }
  std::string state = "running";
  std::int64_t size_bytes = 0;
  while (state == "running") {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto progress = client.Get("/backups/progress");
    if (!progress || progress->status != 200) {
      break;
    }
    const auto record = nlohmann::json::parse(progress->body);
    state = record.value("state", "failed");
    if (record["backup"].is_object()) {
      size_bytes = record["backup"].value("size_bytes", std::int64_t{0});
    }
  }
  phase.report(static_cast<std::size_t>(size_bytes), state == "done" ? 200 : 500, "written");
}

} // namespace

int main(int argc, char** argv) {
  std::filesystem::path data_root;
  std::string user_id = "bench";
  std::int64_t backup_mebibytes = 0;
  for (int index = 1; index + 1 < argc; index += 2) {
    const std::string argument = argv[index];
    if (argument == "--data-root") {
      data_root = argv[index + 1];
    } else if (argument == "--user") {
      user_id = argv[index + 1];
    } else if (argument == "--backup-of-mib") {
      backup_mebibytes = std::strtoll(argv[index + 1], nullptr, 10);
    }
  }
  if (data_root.empty() || !std::filesystem::exists(data_root / "kavri.sqlite3")) {
    std::fprintf(stderr, "%s", usage);
    return 2;
  }
  if (backup_mebibytes > 0) {
    grow_database(data_root / store::Database::file_name, backup_mebibytes);
  }
  const auto backend = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                       "backend" / "kavri-backend";
  const std::string token = "export-benchmark-token";
  const int port = test_support::find_free_port();
  test_support::ChildProcess child(backend, {"--host", "127.0.0.1", "--port", std::to_string(port)},
                                   {{"KAVRI_INSTANCE_TOKEN", token}, {"KAVRI_DATA_DIR", data_root.string()}},
                                   data_root / "export-benchmark-backend.log");
  httplib::Client client("127.0.0.1", port);
  client.set_default_headers({{"X-Kavri-Instance-Token", token}});
  client.set_read_timeout(std::chrono::minutes(10));
  client.set_write_timeout(std::chrono::minutes(10));
  const auto ready = [&] {
    auto answer = client.Get("/status");
    return answer && answer->status == 200 &&
           answer->body.find("\"startup_phase\":\"ready\"") != std::string::npos;
  };
  if (!test_support::wait_until(ready, std::chrono::seconds(60))) {
    std::printf("could not start %s\n", backend.c_str());
    return 1;
  }
  std::printf("backend resident at rest: %.1f MiB\n", status_mebibytes(child.id(), "VmRSS"));
  if (backup_mebibytes > 0) {
    back_up(client, child.id());
    return 0;
  }

  std::string exported;
  {
    Phase phase(child.id(), "GET /export (JSON)");
    auto answer = client.Get("/export?format=json&user_id=" + user_id);
    exported = answer ? answer->body : "";
    phase.report(exported.size(), answer ? answer->status : 0);
  }
  {
    Phase phase(child.id(), "GET /export (Markdown zip)");
    std::size_t bytes = 0;
    auto answer =
        client.Get("/export?format=markdown&user_id=" + user_id, [&](const char*, std::size_t length) {
          bytes += length;
          return true;
        });
    phase.report(bytes, answer ? answer->status : 0);
  }
  {
    Phase phase(child.id(), "POST /import (new profile)");
    auto answer = client.Post("/import?new_profile=imported-" + std::to_string(::getpid()), exported,
                              "application/json");
    phase.report(exported.size(), answer ? answer->status : 0);
    if (answer && answer->status != 200) {
      std::printf("%s\n", answer->body.c_str());
    }
  }
  {
    Phase phase(child.id(), "GET /export (JSON) of the import");
    std::size_t bytes = 0;
    auto answer = client.Get("/export?format=json&user_id=imported-" + std::to_string(::getpid()),
                             [&](const char*, std::size_t length) {
                               bytes += length;
                               return true;
                             });
    phase.report(bytes, answer ? answer->status : 0);
  }
  return 0;
}
