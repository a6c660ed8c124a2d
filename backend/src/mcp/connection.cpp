#include "mcp/connection.h"

#include "mcp/json_rpc.h"
#include "mcp/wording.h"

#include <optional>

namespace kavri::mcp {
namespace {

// Answers to the server's own requests and notifications we send must not
// hold the reader thread long when the server does not read.
constexpr std::chrono::milliseconds short_send_timeout{5000};
// A stopped call must return soon: the server is told, but not waited on long.
constexpr std::chrono::milliseconds cancellation_send_timeout{1000};

// Stands in for a transport that was never there, so every call fails with a
// message instead of touching nothing.
class MissingTransport : public Transport {
public:
  void set_max_message_bytes(std::uint64_t) override {}
  McpResult<bool> send(const std::string&, std::chrono::milliseconds) override {
    return McpError{wording::connection_closed};
  }
  Incoming receive() override {
    Incoming closed;
    closed.reason = wording::connection_closed;
    return closed;
  }
  void close() override {}
};

} // namespace

struct Connection::Pending {
  std::string method;
  bool done = false;
  std::optional<McpResult<Answer>> outcome;
  // Held while on_progress runs; `finished` set under it guarantees no call
  // after the request returned (the callback may capture the caller's stack).
  std::mutex callback_mutex;
  bool finished = false;
  ProgressCallback on_progress;
};

Connection::Connection(std::unique_ptr<Transport> transport, ClientOptions options)
    : m_transport(std::move(transport)), m_options(std::move(options)) {
  if (!m_transport)
    m_transport = std::make_unique<MissingTransport>();
  m_transport->set_max_message_bytes(m_options.max_message_bytes);
  m_reader = std::thread([this] { read_messages(); });
}

Connection::~Connection() {
  break_off(wording::connection_closed, wording::connection_closed);
  m_transport->close();
  if (m_reader.joinable())
    m_reader.join();
}

McpResult<Answer> Connection::request(const std::string& method, nlohmann::json params,
                                      const RequestSettings& settings) {
  auto pending = std::make_shared<Pending>();
  pending->method = method;
  pending->on_progress = settings.on_progress;
  std::int64_t id = 0;
  {
    std::lock_guard lock(m_mutex);
    if (!m_connected)
      return McpError{m_broken_reason};
    id = m_next_id++;
    m_pending[id] = pending;
  }
  if (settings.on_progress) {
    if (!params.is_object())
      params = nlohmann::json::object();
    params["_meta"]["progressToken"] = id;
  }
  auto sent = m_transport->send(json_rpc::serialise(json_rpc::request(id, method, std::move(params))),
                                settings.timeout);
  if (!sent.ok()) {
    std::lock_guard lock(m_mutex);
    m_pending.erase(id);
    return sent.error();
  }

  auto deadline = std::chrono::steady_clock::now() + settings.timeout;
  // Registered before the lock is taken: a stop already requested runs the
  // callback at once, and it takes the lock itself.
  std::stop_callback wake_on_stop(settings.stop, [this] {
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
  });
  std::unique_lock lock(m_mutex);
  bool answered =
      m_changed.wait_until(lock, deadline, [&] { return pending->done || settings.stop.stop_requested(); });
  std::optional<McpResult<Answer>> outcome;
  if (pending->done) {
    outcome = std::move(pending->outcome);
  } else {
    m_pending.erase(id);
  }
  lock.unlock();
  {
    std::lock_guard callback_lock(pending->callback_mutex);
    pending->finished = true;
  }
  if (outcome)
    return std::move(*outcome);
  std::string reason = answered ? wording::call_stopped : wording::did_not_answer(settings.timeout);
  if (settings.cancellable)
    give_up(id, answered ? "The person stopped the call." : "Timed out.");
  else
    m_transport->abandon(id);
  return McpError{reason};
}

void Connection::give_up(std::int64_t id, const std::string& reason) {
  m_transport->abandon(id);
  {
    std::lock_guard lock(m_mutex);
    if (!m_connected)
      return;
  }
  nlohmann::json params = {{"requestId", id}, {"reason", reason}};
  // Not being able to tell the server changes nothing for the caller.
  (void)m_transport->send(json_rpc::serialise(json_rpc::notification("notifications/cancelled", params)),
                          cancellation_send_timeout);
}

McpResult<bool> Connection::notify(const std::string& method, nlohmann::json params) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_connected)
      return McpError{m_broken_reason};
  }
  return m_transport->send(json_rpc::serialise(json_rpc::notification(method, std::move(params))),
                           short_send_timeout);
}

void Connection::on_tools_changed(std::function<void()> callback) {
  std::lock_guard lock(m_mutex);
  m_on_tools_changed = std::move(callback);
}

bool Connection::is_connected() const {
  std::lock_guard lock(m_mutex);
  return m_connected;
}

void Connection::read_messages() {
  while (true) {
    Incoming incoming = m_transport->receive();
    switch (incoming.kind) {
    case Incoming::Kind::closed: {
      bool stopped_by_server = incoming.reason == wording::server_stopped;
      break_off(stopped_by_server ? wording::stopped_while_answering : incoming.reason, incoming.reason);
      return;
    }
    case Incoming::Kind::undeliverable:
      if (incoming.request_id.is_number_integer())
        finish(incoming.request_id.get<std::int64_t>(), McpError{incoming.reason});
      break;
    case Incoming::Kind::oversized: {
      auto id = json_rpc::find_integer_id(incoming.text, incoming.tail);
      McpError too_large{wording::answer_too_large(m_options.max_message_bytes)};
      if (id) {
        finish(*id, too_large);
      } else {
        // Whose answer it was cannot be told: everything waiting may have
        // been its addressee, and none of them should wait for nothing.
        std::lock_guard lock(m_mutex);
        for (auto& [pending_id, pending] : m_pending) {
          pending->done = true;
          pending->outcome = too_large;
        }
        m_pending.clear();
        m_changed.notify_all();
      }
      break;
    }
    case Incoming::Kind::message:
      take_message(incoming);
      break;
    }
    std::lock_guard lock(m_mutex);
    if (!m_connected)
      return;
  }
}

void Connection::take_message(const Incoming& incoming) {
  auto value = json_rpc::parse(incoming.text);
  // A batch (allowed by older protocol versions) is taken message by message.
  std::vector<nlohmann::json> values;
  if (value && value->is_array() && !value->empty()) {
    for (auto& element : *value)
      values.push_back(std::move(element));
  } else if (value) {
    values.push_back(std::move(*value));
  }
  if (values.empty()) {
    std::string reason = wording::not_json_rpc(incoming.text);
    break_off(reason, reason);
    m_transport->close();
    return;
  }
  for (const auto& element : values) {
    auto message = json_rpc::classify(element);
    if (!message) {
      std::string reason =
          wording::not_json_rpc(element.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      break_off(reason, reason);
      m_transport->close();
      return;
    }
    switch (message->kind) {
    case json_rpc::MessageKind::response:
    case json_rpc::MessageKind::error_response: {
      // Answers to requests given up on (or ids we never used) are dropped.
      if (!message->id.is_number_integer())
        break;
      std::int64_t id = message->id.get<std::int64_t>();
      if (message->kind == json_rpc::MessageKind::response) {
        finish(id, Answer{std::move(message->result), incoming.size_bytes});
      } else {
        std::string method;
        {
          std::lock_guard lock(m_mutex);
          auto found = m_pending.find(id);
          if (found != m_pending.end())
            method = found->second->method;
        }
        finish(id, McpError{wording::server_error(method, message->error_code, message->error_message)});
      }
      break;
    }
    case json_rpc::MessageKind::request:
      take_request(message->id, message->method);
      break;
    case json_rpc::MessageKind::notification:
      if (message->method == "notifications/progress") {
        take_progress(message->params);
      } else if (message->method == "notifications/tools/list_changed") {
        std::function<void()> callback;
        {
          std::lock_guard lock(m_mutex);
          callback = m_on_tools_changed;
        }
        if (callback)
          callback();
      }
      // Log messages and other notifications are not ours to act on.
      break;
    }
  }
}

void Connection::take_request(const nlohmann::json& id, const std::string& method) {
  nlohmann::json answer = method == "ping"
                              ? json_rpc::result_response(id, nlohmann::json::object())
                              : json_rpc::error_response(id, json_rpc::method_not_found, "Method not found");
  // A server that does not read its input fails its own request; nothing else to do.
  (void)m_transport->send(json_rpc::serialise(answer), short_send_timeout);
}

void Connection::take_progress(const nlohmann::json& params) {
  if (!params.is_object())
    return;
  auto token = params.find("progressToken");
  auto progress = params.find("progress");
  if (token == params.end() || !token->is_number_integer() || progress == params.end() ||
      !progress->is_number())
    return;
  std::shared_ptr<Pending> pending;
  {
    std::lock_guard lock(m_mutex);
    auto found = m_pending.find(token->get<std::int64_t>());
    if (found == m_pending.end())
      return;
    pending = found->second;
  }
  std::optional<double> total;
  auto total_value = params.find("total");
  if (total_value != params.end() && total_value->is_number())
    total = total_value->get<double>();
  std::string message;
  auto message_value = params.find("message");
  if (message_value != params.end() && message_value->is_string())
    message = message_value->get<std::string>();
  std::lock_guard callback_lock(pending->callback_mutex);
  if (!pending->finished && pending->on_progress)
    pending->on_progress(progress->get<double>(), total, message);
}

void Connection::finish(std::int64_t id, McpResult<Answer> outcome) {
  std::lock_guard lock(m_mutex);
  auto found = m_pending.find(id);
  if (found == m_pending.end())
    return;
  found->second->done = true;
  found->second->outcome = std::move(outcome);
  m_pending.erase(found);
  m_changed.notify_all();
}

void Connection::break_off(const std::string& reason_for_pending, const std::string& reason_for_later) {
  std::lock_guard lock(m_mutex);
  if (m_connected) {
    m_connected = false;
    m_broken_reason = reason_for_later;
  }
  for (auto& [id, pending] : m_pending) {
    pending->done = true;
    pending->outcome = McpError{reason_for_pending};
  }
  m_pending.clear();
  m_changed.notify_all();
}

} // namespace kavri::mcp
