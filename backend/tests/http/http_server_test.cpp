#include "http/http_server.h"
#include "http/event_stream_writer.h"
#include "support/backend_client.h"
#include "support/backend_process.h"
#include "support/free_port.h"
#include "support/raw_connection.h"
#include "support/temporary_directory.h"
#include "support/wait_until.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace kavri::http {
namespace {

// The real server in this process, so a test can watch the producer side of
// an event stream.
class HttpServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    port = test_support::find_free_port();
    security = std::make_unique<RequestSecurity>("token", "127.0.0.1", port, std::vector<std::string>{});
    dispatcher = std::make_unique<Dispatcher>(router, *security);
    options.event_stream_keep_alive = std::chrono::milliseconds(20);
  }

  void start() {
    server = std::make_unique<HttpServer>(*dispatcher, options);
    ASSERT_TRUE(server->bind("127.0.0.1", port));
    serving = std::thread([this] { server->serve(); });
  }

  void TearDown() override {
    if (server)
      server->stop();
    if (serving.joinable())
      serving.join();
  }

  std::string head(const std::string& method, const std::string& path) const {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nX-Kavri-Instance-Token: token\r\n";
  }

  test_support::BackendClient client() const {
    return test_support::BackendClient("127.0.0.1", port, "token");
  }

  std::uint16_t port = 0;
  ServerOptions options;
  Router router;
  std::unique_ptr<RequestSecurity> security;
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<HttpServer> server;
  std::thread serving;
};

TEST_F(HttpServerTest, StreamsEventsAndEndsTheStreamWhenTheProducerReturns) {
  router.get("/stream", [](const Request&) {
    return event_stream_response([](EventStreamWriter& writer) {
      writer.send({{"type", "token"}, {"payload", {{"text", "Grüße"}}}});
      writer.send_keep_alive();
      writer.send({{"type", "run_completed"}, {"payload", nlohmann::json::object()}});
    });
  });
  start();
  const auto result = client().read_events("/stream");
  EXPECT_EQ(result.status, 200);
  EXPECT_TRUE(result.ended_by_server);
  ASSERT_EQ(result.events.size(), 2u);
  EXPECT_EQ(result.events[0]["payload"]["text"], "Grüße");
  EXPECT_EQ(result.events[1]["type"], "run_completed");
  EXPECT_EQ(result.comments, std::vector<std::string>{"keep-alive"});
}

TEST_F(HttpServerTest, ProducerLearnsThatTheReaderLeft) {
  std::atomic<bool> producer_stopped = false;
  router.get("/endless", [&producer_stopped](const Request&) {
    return event_stream_response([&producer_stopped](EventStreamWriter& writer) {
      writer.send({{"type", "stage_changed"}});
      // Only keep-alives from here on: the way a quiet run looks.
      while (writer.send_keep_alive()) {
        std::this_thread::sleep_for(writer.keep_alive_interval());
      }
      producer_stopped = true;
    });
  });
  start();
  const auto result = client().read_events("/endless", [](const auto& events) { return !events.empty(); });
  EXPECT_FALSE(result.ended_by_server);
  EXPECT_TRUE(test_support::wait_until([&] { return producer_stopped.load(); }));
}

TEST_F(HttpServerTest, StreamsManyReadersAtOnce) {
  router.get("/stream", [](const Request&) {
    return event_stream_response([](EventStreamWriter& writer) {
      for (int index = 0; index < 100; ++index) {
        writer.send({{"index", index}});
      }
    });
  });
  start();
  std::vector<std::thread> readers;
  std::vector<std::size_t> counts(12);
  for (std::size_t reader = 0; reader < counts.size(); ++reader) {
    readers.emplace_back([&, reader] { counts[reader] = client().read_events("/stream").events.size(); });
  }
  for (auto& thread : readers)
    thread.join();
  for (const auto count : counts)
    EXPECT_EQ(count, 100u);
}

TEST_F(HttpServerTest, LibraryRefusalsStillAnswerWithJsonDetail) {
  router.post("/echo", [](const Request& request) { return json_response(request.json_object_body()); });
  start();
  const auto answer = client().send("POST", "/echo", std::string(65 * 1024 * 1024, ' '), {});
  EXPECT_EQ(answer.status, 413);
  EXPECT_EQ(answer.detail(), "Request body is too large: the limit is 64 MiB.");
}

// Requests no client library would send, straight onto the socket. The limit
// holds for the decoded body however it is framed; a refusal closes the
// connection, since its unread rest cannot be taken for the next request.
TEST_F(HttpServerTest, AnswersUnusualRequestHeadsOnTheWire) {
  options.body_limit_bytes = 1024;
  const auto echo = [](const Request& request) { return json_response({{"body", request.body}}); };
  router.get("/echo", echo);
  router.post("/echo", echo);
  start();
  const std::string chunk(600, 'a');
  const std::string chunked_past_limit = "258\r\n" + chunk + "\r\n258\r\n" + chunk + "\r\n0\r\n\r\n";
  const struct {
    std::string description;
    std::string request;
    int status;
    std::string expected_text;
  } cases[] = {
      {"POST without body or Content-Length is an empty body", head("POST", "/echo") + "\r\n", 200,
       R"({"body":""})"},
      {"chunked body within the limit",
       head("POST", "/echo") + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 200,
       R"({"body":"hello"})"},
      {"chunked body past the limit",
       head("POST", "/echo") + "Transfer-Encoding: chunked\r\n\r\n" + chunked_past_limit, 413,
       "Request body is too large: the limit is 1024 bytes."},
      {"declared length past the limit",
       head("POST", "/echo") + "Content-Length: 1025\r\n\r\n" + std::string(1025, 'a'), 413,
       "Request body is too large: the limit is 1024 bytes."},
      {"compressed body", head("POST", "/echo") + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd",
       415, "Compressed request bodies are not accepted"},
      {"a second Host header after the right one", head("GET", "/echo") + "Host: evil.example\r\n\r\n", 400,
       "Header 'host' must appear at most once."},
      {"two Content-Length headers",
       head("POST", "/echo") + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400,
       "Header 'content-length' must appear at most once."},
      {"Content-Length and chunked together",
       head("POST", "/echo") + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400,
       "both Content-Length and Transfer-Encoding"},
      {"a transfer coding other than chunked",
       head("POST", "/echo") + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501,
       "Transfer-Encoding must be 'chunked'."},
  };
  for (const auto& test_case : cases) {
    test_support::RawConnection connection(port);
    connection.send(test_case.request);
    const std::string answer = connection.receive_answer();
    EXPECT_EQ(test_support::answer_status(answer), test_case.status) << test_case.description << "\n"
                                                                     << answer;
    EXPECT_NE(answer.find(test_case.expected_text), std::string::npos) << test_case.description << "\n"
                                                                       << answer;
    if (test_case.status >= 400) {
      EXPECT_TRUE(connection.closed_by_peer()) << test_case.description;
    }
  }
}

// A route that takes its body in a file keeps the same limits and sees the
// whole body there, in a file that leaves nothing behind in its folder.
TEST_F(HttpServerTest, ARouteTakingItsBodyInAFileKeepsTheLimitsAndGetsTheWholeBody) {
  test_support::TemporaryDirectory folder;
  options.body_limit_bytes = 1024;
  options.body_file_folder = folder.path();
  const auto echo = [](const Request& request) {
    std::string in_file = "no file";
    if (request.body_file) {
      in_file.clear();
      char piece[256];
      std::size_t read = 0;
      while ((read = std::fread(piece, 1, sizeof piece, request.body_file.get())) > 0) {
        in_file.append(piece, read);
      }
    }
    return json_response({{"body", request.body}, {"file", in_file}});
  };
  router.post("/file", echo);
  router.set_body_in_file("POST", "/file");
  router.set_body_limit("POST", "/file", 2048);
  router.post("/echo", echo);
  start();
  const std::string chunk(600, 'a');
  const std::string chunks = "258\r\n" + chunk + "\r\n258\r\n" + chunk + "\r\n";
  const struct {
    std::string description;
    std::string request;
    int status;
    std::string expected_text;
  } cases[] = {
      {"a body of a declared length", head("POST", "/file") + "Content-Length: 5\r\n\r\nhello", 200,
       R"({"body":"","file":"hello"})"},
      {"a chunked body past the server's limit, within the route's",
       head("POST", "/file") + "Transfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n", 200,
       R"({"body":"","file":")" + chunk + chunk + R"("})"},
      {"a chunked body past the route's limit",
       head("POST", "/file") + "Transfer-Encoding: chunked\r\n\r\n" + chunks + chunks + "0\r\n\r\n", 413,
       "Request body is too large: the limit is 2048 bytes."},
      {"a declared length past the route's limit",
       head("POST", "/file") + "Content-Length: 2049\r\n\r\n" + std::string(2049, 'a'), 413,
       "Request body is too large: the limit is 2048 bytes."},
      {"no body", head("POST", "/file") + "\r\n", 200, R"({"body":"","file":"no file"})"},
      {"another route keeps its body in memory", head("POST", "/echo") + "Content-Length: 5\r\n\r\nhello",
       200, R"({"body":"hello","file":"no file"})"},
  };
  for (const auto& test_case : cases) {
    test_support::RawConnection connection(port);
    connection.send(test_case.request);
    const std::string answer = connection.receive_answer();
    EXPECT_EQ(test_support::answer_status(answer), test_case.status) << test_case.description << "\n"
                                                                     << answer;
    EXPECT_NE(answer.find(test_case.expected_text), std::string::npos) << test_case.description << "\n"
                                                                       << answer;
    if (test_case.status >= 400) {
      EXPECT_TRUE(connection.closed_by_peer()) << test_case.description;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(HttpServerTest, ClosesConnectionsThatDoNotDeliverARequestInTime) {
  options.request_deadline = std::chrono::milliseconds(300);
  options.keep_alive_idle = std::chrono::milliseconds(300);
  router.get("/ping", [](const Request&) { return json_response({{"ok", true}}); });
  start();
  test_support::RawConnection silent(port);
  test_support::RawConnection kept_alive(port);
  kept_alive.send(head("GET", "/ping") + "\r\n");
  EXPECT_EQ(test_support::answer_status(kept_alive.receive_answer()), 200);

  // A byte every 50 ms: each read succeeds, only a deadline for the whole
  // request ends it.
  test_support::RawConnection trickling(port);
  const std::string slow_request = head("GET", "/ping") + "X-Padding: " + std::string(1000, 'a') + "\r\n\r\n";
  bool trickle_closed = false;
  for (const char byte : slow_request) {
    if (!trickling.send(std::string_view(&byte, 1)) ||
        trickling.closed_by_peer(std::chrono::milliseconds(50))) {
      trickle_closed = true;
      break;
    }
  }
  EXPECT_TRUE(trickle_closed);
  EXPECT_TRUE(silent.closed_by_peer());
  EXPECT_TRUE(kept_alive.closed_by_peer());
}

// More idle sockets and open event streams than any fixed worker pool would
// hold: a new request is still answered while all of them stay open.
TEST_F(HttpServerTest, IdleConnectionsAndOpenStreamsDoNotHoldUpOtherRequests) {
  options.request_deadline = std::chrono::seconds(60);
  // The streams outlive this body until the fixture stops the server, so
  // what they read is shared with them rather than left on this stack.
  struct Streams {
    std::atomic<int> started = 0;
    std::atomic<bool> release = false;
  };
  const auto shared = std::make_shared<Streams>();
  std::atomic<int>& streams_started = shared->started;
  std::atomic<bool>& release = shared->release;
  router.get("/wait", [shared](const Request&) {
    return event_stream_response([shared](EventStreamWriter& writer) {
      ++shared->started;
      while (!shared->release && writer.send_keep_alive()) {
        std::this_thread::sleep_for(writer.keep_alive_interval());
      }
    });
  });
  router.get("/ping", [](const Request&) { return json_response({{"ok", true}}); });
  start();
  std::vector<std::unique_ptr<test_support::RawConnection>> idle;
  for (int index = 0; index < 100; ++index) {
    idle.push_back(std::make_unique<test_support::RawConnection>(port));
  }
  std::vector<std::unique_ptr<test_support::RawConnection>> streams;
  for (int index = 0; index < 60; ++index) {
    streams.push_back(std::make_unique<test_support::RawConnection>(port));
    streams.back()->send(head("GET", "/wait") + "\r\n");
  }
  const bool all_streaming = test_support::wait_until([&] { return streams_started == 60; });
  const int ping_status = all_streaming ? client().get("/ping").status : 0;
  release = true;
  EXPECT_TRUE(all_streaming) << streams_started << " of 60 streams started";
  EXPECT_EQ(ping_status, 200);
  for (const auto& connection : idle) {
    EXPECT_FALSE(connection->closed_by_peer(std::chrono::milliseconds(0)));
  }
}

} // namespace
} // namespace kavri::http
