#include "mcp/json_rpc.h"
#include "mcp/loopback_url.h"
#include "mcp/message_framing.h"
#include "mcp/transport.h"
#include "mcp/wording.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include <httplib.h>

namespace kavri::mcp {
namespace {

constexpr std::chrono::seconds connect_timeout{5};
// The server's notifications on the standing GET stream may be minutes apart.
constexpr std::chrono::hours listening_timeout{24};
constexpr std::chrono::seconds session_end_timeout{2};
constexpr int most_resumptions = 3;

bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

Incoming undeliverable(const nlohmann::json& request_id, std::string reason) {
  Incoming incoming;
  incoming.kind = Incoming::Kind::undeliverable;
  incoming.request_id = request_id;
  incoming.reason = std::move(reason);
  return incoming;
}

// One HTTP exchange: a request's POST and the answer streamed back on it, or
// the standing GET on which the server sends what is not an answer.
struct Exchange {
  std::thread thread;
  std::shared_ptr<httplib::Client> client;
  nlohmann::json request_id = nullptr;
  std::atomic<bool> abandoned{false};
  std::atomic<bool> finished{false};
};

class HttpTransport : public Transport {
public:
  explicit HttpTransport(LoopbackUrl url) : m_url(std::move(url)) {}

  ~HttpTransport() override {
    close();
    end_session();
  }

  void set_max_message_bytes(std::uint64_t limit) override {
    std::lock_guard lock(m_mutex);
    m_limit = limit;
  }

  void set_protocol_version(const std::string& version) override {
    std::lock_guard lock(m_mutex);
    m_protocol_version = version;
  }

  McpResult<bool> send(const std::string& message, std::chrono::milliseconds timeout) override {
    auto parsed = json_rpc::parse(message);
    bool is_request = parsed && parsed->is_object() && parsed->contains("method") && parsed->contains("id");
    std::unique_lock lock(m_mutex);
    if (m_closed)
      return McpError{wording::connection_closed};
    reap_finished_locked();
    if (is_request && !m_listening && !m_protocol_version.empty()) {
      // The stream for what the server sends on its own (tools/list_changed),
      // opened with the first request after the handshake is complete.
      m_listening = true;
      start_exchange_locked("GET", "", nullptr, listening_timeout, false);
    }
    if (is_request) {
      // The answer may take as long as the request may; the client gives up
      // on it (abandon) before that.
      bool asks_for_session = (*parsed)["method"] == "initialize";
      start_exchange_locked("POST", message, (*parsed)["id"], timeout + std::chrono::seconds(5),
                            asks_for_session);
      return true;
    }
    httplib::Headers headers = headers_locked();
    lock.unlock();
    // Notifications and our answers are taken with "202 Accepted" at once;
    // waiting for that keeps them in order.
    httplib::Client client(m_url.host, m_url.port);
    apply_timeouts(client, timeout);
    auto response = client.Post(m_url.path.c_str(), headers, message, "application/json");
    if (!response)
      return McpError{unreachable(response.error())};
    if (response->status < 200 || response->status >= 300) {
      std::lock_guard relock(m_mutex);
      return McpError{refused(response->status)};
    }
    return true;
  }

  Incoming receive() override {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_ready.empty() || m_closed; });
    if (m_closed) {
      Incoming closed;
      closed.kind = Incoming::Kind::closed;
      closed.reason = wording::connection_closed;
      return closed;
    }
    Incoming next = std::move(m_ready.front());
    m_ready.pop_front();
    m_ready_bytes -= std::min<std::uint64_t>(m_ready_bytes, next.text.size());
    m_changed.notify_all();
    return next;
  }

  void abandon(const nlohmann::json& request_id) override {
    std::lock_guard lock(m_mutex);
    for (auto& exchange : m_exchanges) {
      if (exchange->request_id == request_id) {
        exchange->abandoned = true;
        exchange->client->stop();
      }
    }
    m_changed.notify_all();
  }

  void close() override {
    std::unique_lock lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
    for (auto& exchange : m_exchanges)
      exchange->abandoned = true;
    // An exchange still connecting misses a single stop, so it is repeated
    // until the exchange has ended.
    while (!m_exchanges.empty()) {
      for (auto& exchange : m_exchanges)
        exchange->client->stop();
      m_changed.wait_for(lock, std::chrono::milliseconds(20));
      reap_finished_locked();
    }
  }

private:
  void apply_timeouts(httplib::Client& client, std::chrono::milliseconds read_timeout) const {
    client.set_connection_timeout(connect_timeout);
    client.set_read_timeout(read_timeout);
    client.set_write_timeout(read_timeout);
  }

  httplib::Headers headers_locked() const {
    httplib::Headers headers{{"Accept", "application/json, text/event-stream"}};
    if (!m_session_id.empty())
      headers.emplace("Mcp-Session-Id", m_session_id);
    if (!m_protocol_version.empty())
      headers.emplace("MCP-Protocol-Version", m_protocol_version);
    return headers;
  }

  std::string unreachable(httplib::Error error) const {
    return "Could not reach the tool server at http://" + m_url.host + ":" + std::to_string(m_url.port) +
           m_url.path + " (" + httplib::to_string(error) + ").";
  }

  std::string refused(int status) const {
    if (status == 404 && has_session())
      return "The tool server ended the session; start it again.";
    if (status == 401 || status == 403)
      return "The tool server asks for a sign-in (HTTP " + std::to_string(status) +
             "), which Kavri Vude does not do for tool servers.";
    return "The tool server refused the request (HTTP " + std::to_string(status) + ").";
  }

  bool has_session() const { return !m_session_id.empty(); }

  void start_exchange_locked(const std::string& method, std::string body, nlohmann::json request_id,
                             std::chrono::milliseconds read_timeout, bool asks_for_session) {
    auto exchange = std::make_unique<Exchange>();
    exchange->client = std::make_shared<httplib::Client>(m_url.host, m_url.port);
    apply_timeouts(*exchange->client, read_timeout);
    exchange->request_id = std::move(request_id);
    httplib::Request request;
    request.method = method;
    request.path = m_url.path;
    request.headers = headers_locked();
    if (method == "GET") {
      request.headers.erase("Accept");
      request.headers.emplace("Accept", "text/event-stream");
    } else {
      request.headers.emplace("Content-Type", "application/json");
      request.body = std::move(body);
    }
    Exchange* raw = exchange.get();
    exchange->thread = std::thread([this, raw, asks_for_session, request = std::move(request)]() mutable {
      run_exchange(*raw, request, asks_for_session);
      std::lock_guard lock(m_mutex);
      raw->finished = true;
      m_changed.notify_all();
    });
    m_exchanges.push_back(std::move(exchange));
  }

  // What one exchange has received so far, across resumed streams.
  struct Received {
    explicit Received(std::uint64_t limit) : events(limit), body(limit) {}
    int status = 0;
    bool event_stream = false;
    bool answered = false; // the answer to the exchange's request came
    EventStreamReader events;
    BoundedMessage body;
    std::deque<Incoming> arrived;
  };

  // One HTTP request of the exchange; false when it could not be made.
  bool stream(Exchange& exchange, httplib::Request& request, Received& received, bool asks_for_session,
              httplib::Error& error) {
    received.status = 0;
    received.event_stream = false;
    request.response_handler = [&](const httplib::Response& response) {
      received.status = response.status;
      received.event_stream = starts_with(response.get_header_value("Content-Type"), "text/event-stream");
      std::string session = response.get_header_value("Mcp-Session-Id");
      if (asks_for_session && !session.empty()) {
        std::lock_guard lock(m_mutex);
        m_session_id = session;
      }
      return !exchange.abandoned;
    };
    request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
      if (exchange.abandoned)
        return false;
      if (received.status >= 200 && received.status < 300 && received.event_stream) {
        received.events.feed(std::string_view(data, length), received.arrived);
        for (const auto& incoming : received.arrived)
          received.answered = received.answered || answers(incoming, exchange.request_id);
        return deliver(exchange, received.arrived);
      }
      // A plain answer, or an error page (kept only for its size).
      received.body.append(std::string_view(data, length));
      return true;
    };
    httplib::Response response;
    return exchange.client->send(request, response, error);
  }

  static bool answers(const Incoming& incoming, const nlohmann::json& request_id) {
    if (request_id.is_null())
      return false;
    if (incoming.kind == Incoming::Kind::oversized)
      return json_rpc::find_integer_id(incoming.text, incoming.tail) == request_id.get<std::int64_t>();
    auto value = json_rpc::parse(incoming.text);
    return value && value->is_object() && value->contains("id") && (*value)["id"] == request_id &&
           !value->contains("method");
  }

  // Waits before resuming a broken-off stream; false when the exchange ended meanwhile.
  bool pause(Exchange& exchange, std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    return !m_changed.wait_for(lock, duration, [&] { return m_closed || exchange.abandoned.load(); });
  }

  void run_exchange(Exchange& exchange, httplib::Request& request, bool asks_for_session) {
    std::uint64_t limit = 0;
    {
      std::lock_guard lock(m_mutex);
      limit = m_limit;
    }
    bool listening = exchange.request_id.is_null();
    Received received(limit);
    httplib::Error error = httplib::Error::Success;
    bool sent = stream(exchange, request, received, asks_for_session, error);
    // A stream the server closed before the answer is resumed where it broke
    // off, after the pause the server asked for, as long as it names events.
    for (int attempt = 0; sent && !listening && received.event_stream && !received.answered &&
                          !received.events.last_event_id().empty() && attempt < most_resumptions;
         ++attempt) {
      auto wait = std::chrono::milliseconds(received.events.retry_milliseconds().value_or(1000));
      if (!pause(exchange, std::min<std::chrono::milliseconds>(wait, std::chrono::seconds(30))))
        return;
      httplib::Request resume;
      resume.method = "GET";
      resume.path = m_url.path;
      {
        std::lock_guard lock(m_mutex);
        resume.headers = headers_locked();
      }
      resume.headers.erase("Accept");
      resume.headers.emplace("Accept", "text/event-stream");
      resume.headers.emplace("Last-Event-ID", received.events.last_event_id());
      sent = stream(exchange, resume, received, false, error);
    }
    if (exchange.abandoned || listening)
      return;
    std::deque<Incoming> outcome;
    if (received.answered) {
      return;
    } else if (!sent) {
      // Broken off after the answer began: the server went away mid-answer.
      outcome.push_back(undeliverable(
          exchange.request_id, received.status != 0 ? wording::stopped_while_answering : unreachable(error)));
    } else if (received.status < 200 || received.status >= 300) {
      std::lock_guard lock(m_mutex);
      outcome.push_back(undeliverable(exchange.request_id, refused(received.status)));
    } else if (received.event_stream) {
      outcome.push_back(undeliverable(exchange.request_id, wording::stopped_while_answering));
    } else if (received.body.empty()) {
      outcome.push_back(undeliverable(exchange.request_id, "The tool server answered with nothing."));
    } else {
      outcome.push_back(received.body.take());
    }
    deliver(exchange, outcome);
  }

  // Hands messages to the reader, waiting while it has much unread, so a
  // flooding server is slowed down instead of filling memory.
  bool deliver(Exchange& exchange, std::deque<Incoming>& arrived) {
    std::unique_lock lock(m_mutex);
    std::uint64_t most_unread = 2 * m_limit + 64 * 1024;
    while (!arrived.empty()) {
      m_changed.wait(lock, [&] { return m_ready_bytes < most_unread || m_closed || exchange.abandoned; });
      if (m_closed || exchange.abandoned)
        return false;
      m_ready_bytes += arrived.front().text.size();
      m_ready.push_back(std::move(arrived.front()));
      arrived.pop_front();
      m_changed.notify_all();
    }
    return true;
  }

  void reap_finished_locked() {
    for (auto it = m_exchanges.begin(); it != m_exchanges.end();) {
      if ((*it)->finished) {
        (*it)->thread.join();
        it = m_exchanges.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Tells the server the session is over, as the transport asks of clients
  // that leave; a server that does not answer soon is left to notice itself.
  void end_session() {
    std::string session;
    httplib::Headers headers;
    {
      std::lock_guard lock(m_mutex);
      session = m_session_id;
      headers = headers_locked();
    }
    if (session.empty())
      return;
    httplib::Client client(m_url.host, m_url.port);
    apply_timeouts(client, session_end_timeout);
    client.Delete(m_url.path.c_str(), headers);
  }

  LoopbackUrl m_url;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Incoming> m_ready;
  std::uint64_t m_ready_bytes = 0;
  std::uint64_t m_limit = 8 * 1024 * 1024;
  bool m_closed = false;
  bool m_listening = false;
  std::string m_session_id;
  std::string m_protocol_version;
  std::list<std::unique_ptr<Exchange>> m_exchanges;
};

} // namespace

McpResult<std::unique_ptr<Transport>> http_transport(const std::string& loopback_url) {
  auto url = parse_loopback_url(loopback_url);
  if (!url.ok())
    return url.error();
  return std::unique_ptr<Transport>(std::make_unique<HttpTransport>(url.value()));
}

} // namespace kavri::mcp
