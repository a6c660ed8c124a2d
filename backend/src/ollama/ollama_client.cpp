#include "ollama/ollama_client.h"

#include "ollama/chat_stream_reader.h"
#include "ollama/ollama_json.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace kavri::ollama {

namespace {

using Json = nlohmann::json;

// The transport's own word, except where https failed: that deserves a sentence
// a user behind a remote Ollama can act on.
std::string transport_reason(httplib::Error error) {
  switch (error) {
  case httplib::Error::SSLConnection:
    return "the TLS connection failed";
  case httplib::Error::SSLLoadingCerts:
    return "the system's CA certificates could not be loaded";
  case httplib::Error::SSLServerVerification:
    return "its TLS certificate could not be verified";
  default:
    return httplib::to_string(error);
  }
}

std::string unreachable_message(const std::string& base_url, httplib::Error error) {
  return "Ollama is not reachable at " + base_url + " (" + transport_reason(error) + ").";
}

// A build without a TLS library (the Windows one, so far) has the transport
// refuse an https address when its client is made, by throwing: that must
// reach the person as a sentence, not escape as an exception.
std::optional<httplib::Client> make_client(const std::string& origin) {
  try {
    return httplib::Client(origin);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

std::string no_client_message(const std::string& base_url) {
  return "Ollama is not reachable at " + base_url +
         " (this build has no TLS, which an https address needs; use an http address).";
}

// Ollama answers failures with {"error": "..."}; anything else is shown as sent.
std::string error_text_of(int status, const std::string& body) {
  const auto parsed = Json::parse(body, nullptr, false);
  if (parsed.is_object()) {
    if (const auto error = parsed.find("error"); error != parsed.end()) {
      return error->is_string() ? error->get<std::string>() : error->dump();
    }
  }
  if (!body.empty() && body.size() < 500) {
    return body;
  }
  return "Ollama answered with HTTP status " + std::to_string(status) + ".";
}

void apply_timeouts(httplib::Client& client, std::chrono::milliseconds connect,
                    std::chrono::milliseconds read) {
  client.set_connection_timeout(connect);
  client.set_read_timeout(read);
  client.set_write_timeout(read);
}

struct SplitAddress {
  std::string origin;
  std::string path_prefix;
};

SplitAddress split_address(const std::string& base_url) {
  const auto scheme_end = base_url.find("://");
  const auto path_start = base_url.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3);
  if (path_start == std::string::npos) {
    return {base_url, ""};
  }
  std::string prefix = base_url.substr(path_start);
  while (!prefix.empty() && prefix.back() == '/') {
    prefix.pop_back();
  }
  return {base_url.substr(0, path_start), prefix};
}

OllamaResult<Json> exchange_json(const std::string& base_url, const std::string& origin,
                                 const std::string& path_prefix, const OllamaTimeouts& timeouts,
                                 const std::string& method, const std::string& api_path, const Json* body,
                                 RequestLimits limits) {
  auto made = make_client(origin);
  if (!made) {
    return OllamaError{0, no_client_message(base_url)};
  }
  httplib::Client& client = *made;
  const std::string path = path_prefix + api_path;
  apply_timeouts(client, timeouts.connect, limits.status_read ? timeouts.status_read : timeouts.quick_read);
  if (limits.cancel) {
    limits.cancel->attach_stopper([&client] { client.stop(); });
    if (limits.cancel->is_cancelled()) {
      limits.cancel->detach_stopper();
      return OllamaError{0, "The request to Ollama was cancelled."};
    }
  }
  const auto result =
      method == "GET" ? client.Get(path) : client.Post(path, body ? body->dump() : "{}", "application/json");
  if (limits.cancel) {
    limits.cancel->detach_stopper();
    if (limits.cancel->is_cancelled()) {
      return OllamaError{0, "The request to Ollama was cancelled."};
    }
  }
  if (!result) {
    return OllamaError{0, unreachable_message(base_url, result.error())};
  }
  if (result->status < 200 || result->status >= 300) {
    return OllamaError{result->status, error_text_of(result->status, result->body)};
  }
  auto parsed = Json::parse(result->body, nullptr, false);
  if (parsed.is_discarded()) {
    return OllamaError{result->status, "Ollama sent an answer that is not valid JSON."};
  }
  return parsed;
}

// What one streamed POST to Ollama left behind, for the caller's own end rules.
struct StreamedExchange {
  bool client_made = true;
  bool sent = false;
  int status = 0;
  std::string error_body;
  httplib::Error transport_error = httplib::Error::Success;
};

// Sends a POST whose answer arrives as NDJSON, handing each piece of a
// successful answer to feed and keeping the body of a failed one; a cancel
// stops the request at once.
StreamedExchange post_streamed(const std::string& origin, const std::string& path,
                               const OllamaTimeouts& timeouts, std::string body,
                               const std::function<bool(std::string_view)>& feed, CancelSignal& cancel) {
  StreamedExchange exchange;
  auto made = make_client(origin);
  if (!made) {
    exchange.client_made = false;
    return exchange;
  }
  httplib::Client& client = *made;
  // A chat's first token or a large layer of a pull can take long on a slow machine or link.
  apply_timeouts(client, timeouts.connect, timeouts.chat_read);

  httplib::Request http_request;
  http_request.method = "POST";
  http_request.path = path;
  http_request.body = std::move(body);
  http_request.set_header("Content-Type", "application/json");
  http_request.response_handler = [&](const httplib::Response& response) {
    exchange.status = response.status;
    return !cancel.is_cancelled();
  };
  http_request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
    if (cancel.is_cancelled()) {
      return false;
    }
    if (exchange.status < 200 || exchange.status >= 300) {
      exchange.error_body.append(data, length);
      return exchange.error_body.size() < 65536;
    }
    return feed(std::string_view(data, length));
  };

  cancel.attach_stopper([&client] { client.stop(); });
  httplib::Response response;
  exchange.sent = client.send(http_request, response, exchange.transport_error);
  cancel.detach_stopper();
  return exchange;
}

// An error status or an Ollama that could not be reached; nullopt when the
// answer's own stream decides.
std::optional<OllamaError> transport_failure(const StreamedExchange& exchange, const std::string& base_url) {
  if (!exchange.client_made) {
    return OllamaError{0, no_client_message(base_url)};
  }
  if (exchange.status != 0 && (exchange.status < 200 || exchange.status >= 300)) {
    return OllamaError{exchange.status, error_text_of(exchange.status, exchange.error_body)};
  }
  if (!exchange.sent && exchange.status == 0) {
    return OllamaError{0, unreachable_message(base_url, exchange.transport_error)};
  }
  return std::nullopt;
}

// What ended a streamed exchange badly, in the order it tells most: Ollama's
// own error record, then the connection, then the stream's last line.
template <typename StreamReader>
std::optional<OllamaError> stream_failure(const StreamedExchange& exchange, StreamReader& reader,
                                          const std::string& base_url) {
  if (reader.error()) {
    return OllamaError{exchange.status, *reader.error()};
  }
  if (auto failure = transport_failure(exchange, base_url)) {
    return failure;
  }
  reader.finish();
  if (reader.error()) {
    return OllamaError{exchange.status, *reader.error()};
  }
  return std::nullopt;
}

} // namespace

OllamaClient::OllamaClient(std::string base_url, OllamaTimeouts timeouts)
    : m_base_url(std::move(base_url)), m_timeouts(timeouts) {
  auto address = split_address(m_base_url);
  m_origin = std::move(address.origin);
  m_path_prefix = std::move(address.path_prefix);
}

OllamaResult<std::string> OllamaClient::version() const {
  auto answer = exchange_json(m_base_url, m_origin, m_path_prefix, m_timeouts, "GET", "/api/version", nullptr,
                              {nullptr, true});
  if (!answer.ok()) {
    return answer.error();
  }
  return answer.value().value("version", std::string());
}

OllamaResult<std::vector<InstalledModel>> OllamaClient::list_models() const {
  auto answer = exchange_json(m_base_url, m_origin, m_path_prefix, m_timeouts, "GET", "/api/tags", nullptr,
                              {nullptr, true});
  if (!answer.ok()) {
    return answer.error();
  }
  return installed_models_from(answer.value());
}

OllamaResult<ModelDetails> OllamaClient::show_model(const std::string& name, RequestLimits limits) const {
  const Json body = {{"model", name}};
  auto answer =
      exchange_json(m_base_url, m_origin, m_path_prefix, m_timeouts, "POST", "/api/show", &body, limits);
  if (!answer.ok()) {
    return answer.error();
  }
  return model_details_from(answer.value());
}

OllamaResult<ChatOutcome> OllamaClient::chat(const ChatRequest& request, const ChatCallbacks& callbacks,
                                             CancelSignal& cancel) const {
  ChatStreamReader reader(callbacks);
  const auto exchange = post_streamed(
      m_origin, m_path_prefix + "/api/chat", m_timeouts, chat_request_body(request).dump(),
      [&reader](std::string_view data) { return reader.feed(data); }, cancel);

  if (cancel.is_cancelled()) {
    reader.outcome().end = ChatEnd::cancelled;
    return std::move(reader.outcome());
  }
  if (auto failure = stream_failure(exchange, reader, m_base_url)) {
    return std::move(*failure);
  }
  if (!exchange.sent || !reader.saw_done()) {
    return OllamaError{exchange.status, "Ollama stopped answering before the answer was complete."};
  }
  return std::move(reader.outcome());
}

OllamaResult<PullEnd> OllamaClient::pull(const std::string& model, const PullProgressCallback& on_progress,
                                         CancelSignal& cancel) const {
  PullStreamReader reader(on_progress);
  const auto exchange = post_streamed(
      m_origin, m_path_prefix + "/api/pull", m_timeouts, Json{{"model", model}, {"stream", true}}.dump(),
      [&reader](std::string_view data) { return reader.feed(data); }, cancel);

  if (cancel.is_cancelled()) {
    return PullEnd::cancelled;
  }
  if (auto failure = stream_failure(exchange, reader, m_base_url)) {
    return std::move(*failure);
  }
  if (!reader.saw_success()) {
    return OllamaError{exchange.status, "Ollama stopped answering before the pull was complete."};
  }
  return PullEnd::succeeded;
}

OllamaResult<std::vector<std::vector<double>>> OllamaClient::embed(const std::string& model,
                                                                   const std::vector<std::string>& inputs,
                                                                   RequestLimits limits) const {
  const Json body = {{"model", model}, {"input", inputs}};
  auto answer =
      exchange_json(m_base_url, m_origin, m_path_prefix, m_timeouts, "POST", "/api/embed", &body, limits);
  if (!answer.ok()) {
    return answer.error();
  }
  auto embeddings = embeddings_from(answer.value());
  if (!embeddings) {
    return OllamaError{200, "Ollama sent embeddings in an unexpected form."};
  }
  return std::move(*embeddings);
}

} // namespace kavri::ollama
