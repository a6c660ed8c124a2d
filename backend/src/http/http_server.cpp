#include "http/http_server.h"

#include "common/log.h"
#include "common/text.h"
#include "http/api_error.h"
#include "http/body_file.h"
#include "http/connection_socket.h"
#include "http/connection_workers.h"
#include "http/event_stream_writer.h"
#include "http/process_resources.h"
#include "http/system_socket.h"

#include <limits>
#include <mutex>
#include <set>

#include <httplib.h>

namespace kavri::http {

namespace {

// What the answer to the current request decided about its connection; the
// handler and the connection loop run on the same thread.
struct ConnectionState {
  bool close_after_answer = false;
  bool body_left_unread = false;
  bool large_request = false;
  // Null for recorded bytes (fuzzing), which have no deadline.
  ConnectionSocket* socket = nullptr;
};
thread_local ConnectionState* current_connection = nullptr;

void close_after_answer() {
  if (current_connection != nullptr) {
    current_connection->close_after_answer = true;
  }
}

void close_after_refusal() {
  if (current_connection != nullptr) {
    current_connection->close_after_answer = true;
    current_connection->body_left_unread = true;
  }
}

// A route that takes bodies beyond the usual limit gives them time in
// proportion: the request deadline once more for every usual limit's worth.
void allow_time_for_body(std::size_t body_bytes, const ServerOptions& options) {
  if (current_connection == nullptr || current_connection->socket == nullptr ||
      body_bytes <= options.body_limit_bytes) {
    return;
  }
  const auto shares =
      static_cast<long>((body_bytes + options.body_limit_bytes - 1) / options.body_limit_bytes);
  current_connection->socket->set_read_deadline(ConnectionSocket::Clock::now() +
                                                options.request_deadline * shares);
}

void note_large_request() {
  if (current_connection != nullptr) {
    current_connection->large_request = true;
  }
}

Request convert_request(const httplib::Request& source) {
  Request request;
  request.method = source.method;
  // The raw target keeps "%2F" inside a segment; the library's decoded path would not.
  const auto query_start = source.target.find('?');
  request.path = query_start == std::string::npos ? source.target : source.target.substr(0, query_start);
  if (request.path.empty()) {
    request.path = source.path;
  }
  for (const auto& [name, value] : source.headers) {
    request.headers.emplace(common::to_lower_ascii(name), value);
  }
  for (const auto& [name, value] : source.params) {
    request.query.emplace(name, value);
  }
  return request;
}

ArrivedHeaders arrived_headers(const httplib::Request& source) {
  ArrivedHeaders headers;
  headers.reserve(source.headers.size());
  for (const auto& [name, value] : source.headers) {
    headers.emplace_back(common::to_lower_ascii(name), value);
  }
  return headers;
}

std::string library_error_detail(int status, std::size_t body_limit_bytes) {
  switch (status) {
  case 413:
    return body_too_large_detail(body_limit_bytes);
  case 414:
    return "Request URI is too long.";
  case 400:
    return "Malformed HTTP request.";
  default:
    return "The request could not be handled (status " + std::to_string(status) + ").";
  }
}

// The library's stream interface over a connection with request deadlines.
class DeadlineStream : public httplib::Stream {
public:
  explicit DeadlineStream(ConnectionSocket& connection) : m_connection(connection) {}
  bool is_readable() const override { return m_connection.readable(); }
  bool is_writable() const override { return m_connection.writable(); }
  ssize_t read(char* target, std::size_t size) override { return m_connection.read(target, size); }
  ssize_t write(const char* source, std::size_t size) override { return m_connection.write(source, size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    m_connection.remote_address(ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    m_connection.local_address(ip, port);
  }
  socket_t socket() const override { return static_cast<socket_t>(m_connection.descriptor()); }

private:
  ConnectionSocket& m_connection;
};

// A connection whose bytes are all known up front; what is written is kept.
class RecordedStream : public httplib::Stream {
public:
  explicit RecordedStream(std::string_view received) : m_received(received) {}
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* target, std::size_t size) override {
    const std::size_t count = std::min(size, m_received.size());
    std::copy_n(m_received.data(), count, target);
    m_received.remove_prefix(count);
    return static_cast<ssize_t>(count);
  }
  ssize_t write(const char* source, std::size_t size) override {
    m_written.append(source, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 1;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override { get_remote_ip_and_port(ip, port); }
  socket_t socket() const override { return INVALID_SOCKET; }
  bool exhausted() const { return m_received.empty(); }
  std::string take_written() { return std::move(m_written); }

private:
  std::string_view m_received;
  std::string m_written;
};

class ConnectionTaskQueue : public httplib::TaskQueue {
public:
  explicit ConnectionTaskQueue(std::size_t largest_count) : m_workers(largest_count, 8) {}
  void enqueue(std::function<void()> task) override { m_workers.run(std::move(task)); }
  void shutdown() override { m_workers.stop(); }

private:
  ConnectionWorkers m_workers;
};

// The library's server with our own connection loop: deadlines for whole
// requests and idle keep-alive, and memory handed back after large requests.
class DeadlineServer : public httplib::Server {
public:
  explicit DeadlineServer(const ServerOptions& options) : m_options(options) {}

  bool widen_listen_backlog(int backlog) {
    return system_socket::listen(static_cast<SocketHandle>(svr_sock_.load()), backlog);
  }

  bool serve_connection(SocketHandle socket) {
    using Clock = ConnectionSocket::Clock;
    ConnectionSocket connection(socket, m_options.write_timeout);
    const OpenConnection registration(*this, socket);
    DeadlineStream stream(connection);
    auto latest_first_byte = Clock::now() + m_options.request_deadline;
    auto deadline = latest_first_byte;
    for (std::size_t answered = 0; answered < largest_requests_per_connection && is_running(); ++answered) {
      if (!connection.wait_for_request(latest_first_byte)) {
        break;
      }
      if (answered > 0) {
        deadline = Clock::now() + m_options.request_deadline;
      }
      connection.set_read_deadline(deadline);
      bool body_left_unread = false;
      if (!answer_one(stream, answered + 1 == largest_requests_per_connection, body_left_unread,
                      &connection)) {
        if (body_left_unread) {
          connection.finish_sending_and_drain(Clock::now() + m_options.request_deadline);
        }
        break;
      }
      latest_first_byte = Clock::now() + m_options.keep_alive_idle;
    }
    return true;
  }

  std::string answer_recorded(std::string_view received) {
    RecordedStream stream(received);
    for (std::size_t answered = 0; answered < largest_requests_per_connection && !stream.exhausted();
         ++answered) {
      bool body_left_unread = false;
      if (!answer_one(stream, false, body_left_unread)) {
        break;
      }
    }
    return stream.take_written();
  }

  // Wakes every connection thread waiting on its socket, so that stopping
  // does not wait for their deadlines.
  void shut_open_connections() {
    std::lock_guard lock(m_open_mutex);
    for (const SocketHandle socket : m_open_sockets) {
      system_socket::shut(socket, system_socket::Shut::both);
    }
  }

private:
  static constexpr std::size_t largest_requests_per_connection = 1000;

  // Registered while its socket is open (destroyed before the socket closes,
  // so a reused descriptor is never shut).
  class OpenConnection {
  public:
    OpenConnection(DeadlineServer& server, SocketHandle socket) : m_server(server), m_socket(socket) {
      std::lock_guard lock(m_server.m_open_mutex);
      m_server.m_open_sockets.insert(m_socket);
    }
    ~OpenConnection() {
      std::lock_guard lock(m_server.m_open_mutex);
      m_server.m_open_sockets.erase(m_socket);
    }
    OpenConnection(const OpenConnection&) = delete;
    OpenConnection& operator=(const OpenConnection&) = delete;

  private:
    DeadlineServer& m_server;
    SocketHandle m_socket;
  };

  // False when the connection should close.
  bool answer_one(httplib::Stream& stream, bool last, bool& body_left_unread,
                  ConnectionSocket* socket = nullptr) {
    ConnectionState state;
    state.socket = socket;
    current_connection = &state;
    bool connection_closed = false;
    const bool answered = process_request(stream, last, connection_closed, nullptr);
    current_connection = nullptr;
    body_left_unread = state.body_left_unread;
    if (state.large_request) {
      process_resources::return_free_memory();
    }
    return answered && !connection_closed && !state.close_after_answer;
  }

  bool process_and_close_socket(socket_t socket) override {
    return serve_connection(static_cast<SocketHandle>(socket));
  }

  const ServerOptions& m_options;
  std::mutex m_open_mutex;
  std::set<SocketHandle> m_open_sockets;
};

} // namespace

struct HttpServer::Implementation {
  const Dispatcher& dispatcher;
  ServerOptions options;
  DeadlineServer server{options};

  void answer(const httplib::Request& source, httplib::Response& target) {
    Request request = convert_request(source);
    try {
      // The library reads no body for these methods, so whatever the head
      // announced would be taken for the next request.
      if (check_request_head(arrived_headers(source), options.body_limit_bytes).kind !=
          BodyFraming::Kind::none) {
        close_after_answer();
      }
    } catch (const ApiError& error) {
      refuse(request, error, target);
      return;
    }
    write_response(dispatcher.dispatch(std::move(request)), target);
  }

  static std::string read_body_into_memory(const httplib::ContentReader& read_body,
                                           const BodyFraming& framing, std::size_t body_limit) {
    BodyCollector collector(body_limit);
    if (framing.kind == BodyFraming::Kind::length) {
      collector.expect(framing.length);
    }
    const bool complete = read_body([&collector](const char* data, std::size_t length) {
      return collector.append({data, length});
    });
    if (collector.exceeded()) {
      throw ApiError(413, body_too_large_detail(body_limit));
    }
    if (!complete) {
      throw bad_request("The request body was cut short or malformed.");
    }
    return collector.take();
  }

  std::shared_ptr<std::FILE> read_body_into_file(const httplib::ContentReader& read_body,
                                                 std::size_t body_limit) const {
    try {
      BodyFile file(options.body_file_folder, body_limit);
      const bool complete = read_body([&file](const char* data, std::size_t length) {
        return file.append({data, length});
      });
      if (file.exceeded()) {
        throw ApiError(413, body_too_large_detail(body_limit));
      }
      if (file.failed()) {
        throw std::runtime_error("the disk did not take it");
      }
      if (!complete) {
        throw bad_request("The request body was cut short or malformed.");
      }
      return file.take();
    } catch (const ApiError&) {
      throw;
    } catch (const std::runtime_error& error) {
      common::log_error(std::string("a request body could not be stored: ") + error.what());
      throw ApiError(500, "The request body could not be stored: " + std::string(error.what()));
    }
  }

  void answer_with_body(const httplib::Request& source, httplib::Response& target,
                        const httplib::ContentReader& read_body) {
    Request request = convert_request(source);
    try {
      const std::size_t body_limit =
          dispatcher.body_limit_for(request.method, request.path).value_or(options.body_limit_bytes);
      const BodyFraming framing = check_request_head(arrived_headers(source), body_limit);
      if (framing.kind != BodyFraming::Kind::none) {
        allow_time_for_body(framing.kind == BodyFraming::Kind::length ? framing.length : body_limit, options);
        if (dispatcher.body_in_file_for(request.method, request.path)) {
          request.body_file = read_body_into_file(read_body, body_limit);
        } else {
          request.body = read_body_into_memory(read_body, framing, body_limit);
        }
      }
    } catch (const ApiError& error) {
      refuse(request, error, target);
      return;
    }
    if (request.body.size() >= options.memory_release_threshold_bytes) {
      note_large_request();
    }
    write_response(dispatcher.dispatch(std::move(request)), target);
  }

  // An answer to a request whose body may be partly unread: the connection
  // cannot be trusted to be at the start of a request any more.
  void refuse(const Request& request, const ApiError& error, httplib::Response& target) {
    close_after_refusal();
    Response response = error_response(error.status(), error.detail());
    dispatcher.add_common_headers(request, response);
    write_response(std::move(response), target);
    target.set_header("Connection", "close");
  }

  void write_response(Response response, httplib::Response& target) {
    target.status = response.status;
    for (const auto& [name, value] : response.headers) {
      target.set_header(name, value);
    }
    if (response.streamed_body) {
      write_streamed_body(std::move(response), target);
      return;
    }
    if (!response.event_stream) {
      if (response.body.size() >= options.memory_release_threshold_bytes) {
        note_large_request();
      }
      if (!response.content_type.empty()) {
        target.body = std::move(response.body);
        target.set_header("Content-Type", response.content_type);
      }
      return;
    }
    auto produce =
        std::make_shared<std::function<void(EventStreamWriter&)>>(std::move(response.event_stream));
    const auto keep_alive = options.event_stream_keep_alive;
    target.set_chunked_content_provider(
        response.content_type, [produce, keep_alive](std::size_t, httplib::DataSink& sink) {
          EventStreamWriter writer(
              [&sink](std::string_view bytes) {
                return sink.is_writable() && sink.write(bytes.data(), bytes.size());
              },
              keep_alive);
          try {
            (*produce)(writer);
          } catch (const std::exception&) {
            common::log_error("event stream producer failed");
          }
          sink.done();
          return true;
        });
  }

  static void write_streamed_body(Response response, httplib::Response& target) {
    auto produce =
        std::make_shared<std::function<void(const Response::WriteBytes&)>>(std::move(response.streamed_body));
    target.set_chunked_content_provider(
        response.content_type, [produce](std::size_t, httplib::DataSink& sink) {
          const Response::WriteBytes write = [&sink](std::string_view bytes) {
            return sink.is_writable() && sink.write(bytes.data(), bytes.size());
          };
          try {
            (*produce)(write);
          } catch (const std::exception&) {
            // Without its last chunk the reader knows the answer is unfinished.
            common::log_error("streamed answer failed part-way");
            return false;
          }
          sink.done();
          return true;
        });
  }

  void answer_library_error(const httplib::Request& source, httplib::Response& target) {
    // Handlers always fill a body; an empty one means the library refused the request.
    if (!target.body.empty()) {
      return;
    }
    close_after_answer();
    Request request = convert_request(source);
    Response response =
        error_response(target.status, library_error_detail(target.status, options.body_limit_bytes));
    dispatcher.add_common_headers(request, response);
    write_response(std::move(response), target);
  }
};

HttpServer::HttpServer(const Dispatcher& dispatcher, ServerOptions options)
    : m_implementation(new Implementation{dispatcher, options}) {
  system_socket::start_up();
  // Blocks of a body's size are mapped and unmapped on their own.
  process_resources::keep_large_blocks_apart(options.memory_release_threshold_bytes);
  auto& server = m_implementation->server;
  auto* implementation = m_implementation.get();
  const std::size_t largest_count = options.largest_connection_count;
  server.new_task_queue = [largest_count] { return new ConnectionTaskQueue(largest_count); };
  // The limits are ours (check_request_head and BodyCollector), per route;
  // the library's own would refuse a route's larger limit first.
  server.set_payload_max_length(std::numeric_limits<std::size_t>::max());
  // Only advertised in the Keep-Alive header; the connection loop enforces it.
  server.set_keep_alive_timeout(std::max<time_t>(
      1, static_cast<time_t>(
             std::chrono::duration_cast<std::chrono::seconds>(options.keep_alive_idle).count())));
  server.set_socket_options(
      [](socket_t socket) { system_socket::prepare_listener(static_cast<SocketHandle>(socket)); });
  const auto handler = [implementation](const httplib::Request& request, httplib::Response& response) {
    implementation->answer(request, response);
  };
  const auto handler_with_body = [implementation](const httplib::Request& request,
                                                  httplib::Response& response,
                                                  const httplib::ContentReader& read_body) {
    implementation->answer_with_body(request, response, read_body);
  };
  const std::string any_path = R"(/.*)";
  server.Get(any_path, handler);
  server.Post(any_path, handler_with_body);
  server.Put(any_path, handler_with_body);
  server.Patch(any_path, handler_with_body);
  server.Delete(any_path, handler_with_body);
  server.Options(any_path, handler);
  server.set_error_handler([implementation](const httplib::Request& request, httplib::Response& response) {
    implementation->answer_library_error(request, response);
  });
  server.set_exception_handler(
      [implementation](const httplib::Request& request, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.body.clear();
        close_after_answer();
        Response answer = error_response(500, "Internal error.");
        implementation->dispatcher.add_common_headers(convert_request(request), answer);
        implementation->write_response(std::move(answer), response);
      });
}

HttpServer::~HttpServer() = default;

bool HttpServer::bind(const std::string& host, std::uint16_t port) {
  // Every open connection is a descriptor; the default soft limit of 1024
  // would be the first thing many idle peers exhaust.
  process_resources::raise_open_file_limit();
  auto& server = m_implementation->server;
  // The library listens with a backlog of 5; a burst of connections while
  // the accept loop is busy would be refused.
  return server.bind_to_port(host, port) &&
         server.widen_listen_backlog(m_implementation->options.listen_backlog);
}

bool HttpServer::serve() { return m_implementation->server.listen_after_bind(); }

void HttpServer::stop() {
  m_implementation->server.stop();
  m_implementation->server.shut_open_connections();
}

std::string HttpServer::answer_connection_bytes(std::string_view received) {
  return m_implementation->server.answer_recorded(received);
}

} // namespace kavri::http
