#pragma once

#include "http/dispatcher.h"
#include "http/request_head.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kavri::http {

struct ServerOptions {
  // Attachments travel inside JSON as data URLs, so the limit is generous. It
  // holds for the decoded body, however the body is framed.
  std::size_t body_limit_bytes = 64 * 1024 * 1024;
  // Every connection gets its own thread at once (an open event stream keeps
  // it for its whole life); past this many, new connections queue.
  std::size_t largest_connection_count = 2048;
  // A connection must deliver a whole request (head and body) within this
  // time of being accepted, or of the request's first byte on a kept-alive
  // connection; otherwise it is closed.
  std::chrono::milliseconds request_deadline{5000};
  // How long a kept-alive connection may sit idle between requests.
  std::chrono::milliseconds keep_alive_idle{2000};
  std::chrono::milliseconds write_timeout{5000};
  int listen_backlog = 1024;
  // Allocations this large get their own mapping, returned when freed, and
  // after a body this large the allocator's free lists go back to the system.
  std::size_t memory_release_threshold_bytes = 1024 * 1024;
  std::chrono::milliseconds event_stream_keep_alive{15000};
  // Where the bodies of routes that take them in a file are written (files
  // without a name, gone once the request is answered).
  std::filesystem::path body_file_folder = std::filesystem::temp_directory_path();
};

// The only place that knows the HTTP library.
class HttpServer {
public:
  HttpServer(const Dispatcher& dispatcher, ServerOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  bool bind(const std::string& host, std::uint16_t port);
  // Serves until stop(); call after a successful bind().
  bool serve();
  void stop();

  // Runs the bytes of one connection through the same request parsing and
  // answering as a socket would, returning what the server wrote back. For
  // fuzzing; event streams are answered like any other response.
  std::string answer_connection_bytes(std::string_view received);

private:
  struct Implementation;
  std::unique_ptr<Implementation> m_implementation;
};

} // namespace kavri::http
