#pragma once

#include "http/dispatcher.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kavri::http {

struct ServerOptions {
  // Attachments travel inside JSON as data URLs, so the limit is generous.
  std::size_t body_limit_bytes = 64 * 1024 * 1024;
  // Each open event stream holds one worker for its whole life.
  std::size_t worker_threads = 48;
  std::chrono::milliseconds event_stream_keep_alive{15000};
};

std::string describe_byte_size(std::size_t bytes);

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

private:
  struct Implementation;
  std::unique_ptr<Implementation> m_implementation;
};

} // namespace kavri::http
