// How much the backend adds when it relays a long streamed answer: the fake
// Ollama streams N tokens as fast as it can, once straight to this program and
// once through the backend's run and its event stream.
#include "support/child_process.h"
#include "support/fake_ollama.h"
#include "support/free_port.h"
#include "support/temporary_directory.h"
#include "support/wait_until.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

constexpr const char* profile = "bench";
constexpr const char* token = "bench-instance-token";
constexpr const char* model = "qwen3:8b";

struct Timing {
  double total_ms = 0;
  double streaming_ms = 0; // first token to the end
  double first_token_ms = 0;
  std::size_t token_events = 0;
};

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

std::string prompt_for(std::size_t tokens) { return "[[tokens:" + std::to_string(tokens) + "]] go"; }

Timing stream_directly(int fake_port, std::size_t tokens) {
  httplib::Client client("127.0.0.1", fake_port);
  client.set_read_timeout(std::chrono::seconds(120));
  // Without reasoning, as the run through the backend asks for it: a thinking
  // model that is not told otherwise sends its trace first.
  const Json body = {{"model", model},
                     {"think", false},
                     {"messages", {{{"role", "user"}, {"content", prompt_for(tokens)}}}}};
  Timing timing;
  std::optional<Clock::time_point> first_token;
  std::string pending;
  const auto started = Clock::now();
  httplib::Request request;
  request.method = "POST";
  request.path = "/api/chat";
  request.body = body.dump();
  request.set_header("Content-Type", "application/json");
  request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
    pending.append(data, length);
    std::size_t line_end = 0;
    while ((line_end = pending.find('\n')) != std::string::npos) {
      if (pending.find("\"done\":false") < line_end) {
        ++timing.token_events;
        if (!first_token) {
          first_token = Clock::now();
        }
      }
      pending.erase(0, line_end + 1);
    }
    return true;
  };
  httplib::Response response;
  httplib::Error error = httplib::Error::Success;
  client.send(request, response, error);
  const auto ended = Clock::now();
  timing.total_ms = milliseconds(ended - started);
  timing.streaming_ms = milliseconds(ended - first_token.value_or(started));
  timing.first_token_ms = milliseconds(first_token.value_or(started) - started);
  return timing;
}

Timing stream_through_backend(int backend_port, const std::string& thread_id, std::size_t tokens) {
  httplib::Client client("127.0.0.1", backend_port);
  client.set_read_timeout(std::chrono::seconds(120));
  const httplib::Headers headers = {{"X-Kavri-Instance-Token", token}};
  const Json body = {{"prompt", prompt_for(tokens)}, {"user_id", profile},
                     {"thread_id", thread_id},       {"vude_model", model},
                     {"temperature", nullptr},       {"reasoning_mode", "off"},
                     {"attachments", Json::array()}, {"auto_compact_long_chats", false}};
  const auto started = Clock::now();
  const auto answer = client.Post("/vude", headers, body.dump(), "application/json");
  if (!answer || answer->status != 200) {
    throw std::runtime_error("POST /vude failed: " +
                             (answer ? answer->body : httplib::to_string(answer.error())));
  }
  const std::string run_id = Json::parse(answer->body).at("run_id");

  Timing timing;
  std::optional<Clock::time_point> first_token;
  std::optional<Clock::time_point> ended;
  std::string pending;
  client.Get("/vude/stream/" + run_id, headers, [&](const char* data, std::size_t length) {
    pending.append(data, length);
    std::size_t block_end = 0;
    while ((block_end = pending.find("\n\n")) != std::string::npos) {
      const std::string_view block(pending.data(), block_end);
      if (block.find("\"type\":\"token\"") != std::string_view::npos) {
        ++timing.token_events;
        if (!first_token) {
          first_token = Clock::now();
        }
      } else if (block.find("\"type\":\"run_") != std::string_view::npos) {
        ended = Clock::now();
      }
      pending.erase(0, block_end + 2);
    }
    return !ended;
  });
  const auto finished = ended.value_or(Clock::now());
  timing.total_ms = milliseconds(finished - started);
  timing.streaming_ms = milliseconds(finished - first_token.value_or(started));
  timing.first_token_ms = milliseconds(first_token.value_or(started) - started);
  return timing;
}

bool wait_for_status(int port) {
  httplib::Client client("127.0.0.1", port);
  return kavri::test_support::wait_until([&] {
    const auto answer = client.Get("/status", {{"X-Kavri-Instance-Token", token}});
    // The port opens before the backend is ready to serve runs.
    return answer && answer->status == 200 &&
           answer->body.find("\"startup_phase\":\"ready\"") != std::string::npos;
  });
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

constexpr const char* usage =
    "usage: backend-stream [TOKENS [ROUNDS]]\n"
    "  Streams TOKENS tokens (default 20000) from the fake Ollama, straight to this program and through\n"
    "  the backend, ROUNDS times (default 5), and prints the medians.\n";

// A whole positive number, or nothing when the text is anything else.
std::optional<long> positive_number(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value <= 0) {
    return std::nullopt;
  }
  return value;
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << usage;
    return 0;
  }
  const auto tokens_argument = argc > 1 ? positive_number(argv[1]) : std::optional<long>{20000};
  const auto rounds_argument = argc > 2 ? positive_number(argv[2]) : std::optional<long>{5};
  if (argc > 3 || !tokens_argument || !rounds_argument) {
    std::cerr << usage;
    return 2;
  }
  const auto tokens = static_cast<std::size_t>(*tokens_argument);
  const auto rounds = static_cast<int>(*rounds_argument);

  const kavri::test_support::FakeOllama fake;
  const int fake_port = fake.port();
  const kavri::test_support::TemporaryDirectory folder;
  const int backend_port = kavri::test_support::find_free_port();
  // The programs' own log lines would bury the figures, so they go to a file.
  const kavri::test_support::ChildProcess backend(
      KAVRI_BACKEND_EXECUTABLE, {"--host", "127.0.0.1", "--port", std::to_string(backend_port)},
      {{"KAVRI_INSTANCE_TOKEN", token},
       {"KAVRI_DATA_DIR", (folder.path() / "runtime").string()},
       {"OLLAMA_HOST", fake.host()}},
      folder.path() / "backend-output.log");
  if (!wait_for_status(backend_port)) {
    std::cerr << "the backend did not start\n";
    return 1;
  }
  httplib::Client client("127.0.0.1", backend_port);
  client.Post("/users", {{"X-Kavri-Instance-Token", token}}, R"({"user_id":"bench","password":null})",
              "application/json");

  // One unmeasured round warms caches (the model details, the page cache).
  stream_through_backend(backend_port, "warm-up", 100);

  std::vector<double> direct_ms, backend_ms, events_per_second, direct_first_ms, backend_first_ms;
  for (int round = 0; round < rounds; ++round) {
    const Timing direct = stream_directly(fake_port, tokens);
    const Timing relayed = stream_through_backend(backend_port, "bench-" + std::to_string(round), tokens);
    if (relayed.token_events != tokens || direct.token_events != tokens) {
      std::cerr << "expected " << tokens << " tokens, got " << direct.token_events << " directly and "
                << relayed.token_events << " through the backend\n";
      return 1;
    }
    direct_ms.push_back(direct.total_ms);
    direct_first_ms.push_back(direct.first_token_ms);
    backend_first_ms.push_back(relayed.first_token_ms);
    backend_ms.push_back(relayed.total_ms);
    events_per_second.push_back(static_cast<double>(relayed.token_events) / (relayed.streaming_ms / 1000.0));
  }

  const double direct = median(direct_ms);
  const double relayed = median(backend_ms);
  std::printf("tokens per answer:              %zu (median of %d rounds)\n", tokens, rounds);
  std::printf("fake Ollama straight to reader: %.1f ms\n", direct);
  std::printf("through the backend:            %.1f ms\n", relayed);
  std::printf("added latency per token:        %.2f us\n",
              (relayed - direct) * 1000.0 / static_cast<double>(tokens));
  std::printf("sustained events per second:    %.0f\n", median(events_per_second));
  // Through the backend this includes starting the run: storing the chat,
  // the prompt and the run, and asking Ollama about the model (cached).
  std::printf("first token, straight / backend: %.2f ms / %.2f ms\n", median(direct_first_ms),
              median(backend_first_ms));
  return 0;
}
