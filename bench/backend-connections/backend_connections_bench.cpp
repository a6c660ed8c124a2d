// How quickly the backend answers while it is held open by many idle sockets,
// slow senders (a byte every 2 s) and kept-alive clients: GET /status, and a
// new run's first event on its stream. The pressure is kept up for the whole
// measurement: a socket the backend closes is opened again at once.
#include "support/child_process.h"
#include "support/fake_ollama.h"
#include "support/free_port.h"
#include "support/raw_connection.h"
#include "support/temporary_directory.h"
#include "support/wait_until.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using kavri::test_support::RawConnection;

constexpr const char* token = "bench-instance-token";

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Keeps `idle_count` silent sockets and `slow_count` trickling senders open,
// reopening whatever the backend closes.
class Pressure {
public:
  Pressure(int port, std::size_t idle_count, std::size_t slow_count) : m_port(port) {
    m_idle.resize(idle_count);
    m_slow.resize(slow_count);
    m_thread = std::thread([this] { keep_up(); });
  }
  ~Pressure() {
    m_stop = true;
    m_thread.join();
  }
  std::size_t reopened() const { return m_reopened; }
  std::size_t open_now() const { return m_open; }

private:
  void refill(std::vector<std::unique_ptr<RawConnection>>& connections) {
    for (auto& connection : connections) {
      if (connection && !connection->closed_by_peer(std::chrono::milliseconds(0))) {
        continue;
      }
      if (connection) {
        ++m_reopened;
      }
      try {
        connection = std::make_unique<RawConnection>(m_port);
      } catch (const std::exception&) {
        connection.reset();
      }
    }
  }

  void keep_up() {
    const std::string slow_request = "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    std::size_t slow_position = 0;
    auto next_byte = Clock::now();
    while (!m_stop) {
      refill(m_idle);
      refill(m_slow);
      if (Clock::now() >= next_byte) {
        for (auto& connection : m_slow) {
          if (connection) {
            connection->send(std::string_view(&slow_request[slow_position % slow_request.size()], 1));
          }
        }
        ++slow_position;
        next_byte += std::chrono::seconds(2);
      }
      m_open = static_cast<std::size_t>(
          std::count_if(m_idle.begin(), m_idle.end(), [](const auto& c) { return c != nullptr; }) +
          std::count_if(m_slow.begin(), m_slow.end(), [](const auto& c) { return c != nullptr; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  int m_port;
  std::vector<std::unique_ptr<RawConnection>> m_idle;
  std::vector<std::unique_ptr<RawConnection>> m_slow;
  std::atomic<bool> m_stop = false;
  std::atomic<std::size_t> m_reopened = 0;
  std::atomic<std::size_t> m_open = 0;
  std::thread m_thread;
};

// Well-behaved clients that keep their connection alive between requests.
class KeptAliveClients {
public:
  KeptAliveClients(int port, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
      m_threads.emplace_back([this, port] {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        while (!m_stop) {
          client.Get("/status", {{"X-Kavri-Instance-Token", token}});
          std::this_thread::sleep_for(std::chrono::seconds(1));
        }
      });
    }
  }
  ~KeptAliveClients() {
    m_stop = true;
    for (auto& thread : m_threads) {
      thread.join();
    }
  }

private:
  std::atomic<bool> m_stop = false;
  std::vector<std::thread> m_threads;
};

double status_latency(int port) {
  httplib::Client client("127.0.0.1", port);
  const auto started = Clock::now();
  const auto answer = client.Get("/status", {{"X-Kavri-Instance-Token", token}});
  if (!answer || answer->status != 200) {
    return -1;
  }
  return milliseconds(Clock::now() - started);
}

// From POST /vude to the first event on the run's stream; `answered` gets
// the part until POST /vude's answer, so the stream's own share shows too.
double first_event_latency(int port, const std::string& thread_id, std::vector<double>* answered = nullptr) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(std::chrono::seconds(60));
  const httplib::Headers headers = {{"X-Kavri-Instance-Token", token}};
  const Json body = {{"prompt", "[[tokens:3]] go"},  {"user_id", "bench"},
                     {"thread_id", thread_id},       {"vude_model", "qwen3:8b"},
                     {"temperature", nullptr},       {"reasoning_mode", "off"},
                     {"attachments", Json::array()}, {"auto_compact_long_chats", false}};
  const auto started = Clock::now();
  const auto answer = client.Post("/vude", headers, body.dump(), "application/json");
  if (!answer || answer->status != 200) {
    return -1;
  }
  if (answered != nullptr) {
    answered->push_back(milliseconds(Clock::now() - started));
  }
  const std::string run_id = Json::parse(answer->body).at("run_id");
  double first_event = -1;
  client.Get("/vude/stream/" + run_id, headers, [&](const char* data, std::size_t length) {
    if (std::string_view(data, length).find("data:") != std::string_view::npos) {
      first_event = milliseconds(Clock::now() - started);
      return false;
    }
    return true;
  });
  return first_event;
}

void report(const char* name, std::vector<double> values) {
  const auto failed = std::count(values.begin(), values.end(), -1.0);
  values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
  if (values.empty()) {
    std::printf("%-28s all %zu failed\n", name, static_cast<std::size_t>(failed));
    return;
  }
  std::sort(values.begin(), values.end());
  std::printf("%-28s median %.1f ms, worst %.1f ms, failed %zu of %zu\n", name, values[values.size() / 2],
              values.back(), static_cast<std::size_t>(failed), values.size() + failed);
}

} // namespace

int main(int argc, char** argv) {
  const std::size_t idle_count = argc > 1 ? std::stoul(argv[1]) : 500;
  const std::size_t slow_count = argc > 2 ? std::stoul(argv[2]) : 100;
  const int rounds = argc > 3 ? std::stoi(argv[3]) : 20;
  const std::size_t kept_alive_count = 50;

  const kavri::test_support::FakeOllama fake;
  const kavri::test_support::TemporaryDirectory folder;
  const int port = kavri::test_support::find_free_port();
  const kavri::test_support::ChildProcess backend(KAVRI_BACKEND_EXECUTABLE,
                                                  {"--host", "127.0.0.1", "--port", std::to_string(port)},
                                                  {{"KAVRI_INSTANCE_TOKEN", token},
                                                   {"KAVRI_DATA_DIR", (folder.path() / "runtime").string()},
                                                   {"OLLAMA_HOST", fake.host()}},
                                                  folder.path() / "backend-output.log");
  if (!kavri::test_support::wait_until([&] { return status_latency(port) >= 0; })) {
    std::cerr << "the backend did not start\n";
    return 1;
  }
  httplib::Client("127.0.0.1", port)
      .Post("/users", {{"X-Kavri-Instance-Token", token}}, R"({"user_id":"bench","password":null})",
            "application/json");
  first_event_latency(port, "warm-up");

  std::vector<double> quiet_status, quiet_first_event;
  for (int round = 0; round < rounds; ++round) {
    quiet_status.push_back(status_latency(port));
    quiet_first_event.push_back(first_event_latency(port, "quiet-" + std::to_string(round)));
  }

  std::vector<double> status, first_event, run_answered;
  std::size_t open_at_start = 0;
  std::size_t reopened = 0;
  {
    Pressure pressure(port, idle_count, slow_count);
    KeptAliveClients kept_alive(port, kept_alive_count);
    kavri::test_support::wait_until([&] { return pressure.open_now() == idle_count + slow_count; });
    // Long enough for the slow senders to have sent a few bytes and for the
    // first deadlines to have closed and reopened sockets.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    open_at_start = pressure.open_now();
    for (int round = 0; round < rounds; ++round) {
      status.push_back(status_latency(port));
      first_event.push_back(first_event_latency(port, "busy-" + std::to_string(round), &run_answered));
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    reopened = pressure.reopened();
  }

  std::printf("pressure: %zu idle sockets, %zu slow senders (a byte every 2 s), %zu kept-alive clients\n",
              idle_count, slow_count, kept_alive_count);
  std::printf("sockets open when measuring: %zu; closed by the backend and reopened: %zu\n", open_at_start,
              reopened);
  report("quiet GET /status:", quiet_status);
  report("quiet first run event:", quiet_first_event);
  report("busy GET /status:", status);
  report("busy first run event:", first_event);
  report("  of which POST /vude:", run_answered);
  return 0;
}
