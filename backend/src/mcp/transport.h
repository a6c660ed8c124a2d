#pragma once

#include "common/pipe_io.h"
#include "mcp/mcp_result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace kavri::mcp {

// What a transport hands the client: one whole message, word of one that was
// too big to keep, a request the server could not be given, or the end.
struct Incoming {
  enum class Kind { message, oversized, undeliverable, closed };
  Kind kind = Kind::closed;
  // message: the message's text. oversized: its first and last bytes, where
  // its id is found.
  std::string text;
  std::string tail;
  std::uint64_t size_bytes = 0;        // message and oversized: its full size
  nlohmann::json request_id = nullptr; // undeliverable: the request it was
  std::string reason;                  // undeliverable and closed: human text
};

// Carries JSON-RPC messages to and from one server. send may be called from
// any thread; receive only from the client's reader thread.
class Transport {
public:
  virtual ~Transport() = default;
  virtual void set_max_message_bytes(std::uint64_t limit) = 0;
  // Told once initialize agreed on a version (HTTP repeats it as a header).
  virtual void set_protocol_version(const std::string& version) { (void)version; }
  // Hands one message (serialised on one line) to the server, waiting at most
  // `timeout` for it to be taken.
  virtual McpResult<bool> send(const std::string& message, std::chrono::milliseconds timeout) = 0;
  // Blocks until the server's next message, or the end (Kind::closed, then
  // always closed again).
  virtual Incoming receive() = 0;
  // The client gave up on a request (time-out, stop): drop what still waits
  // for its answer.
  virtual void abandon(const nlohmann::json& request_id) { (void)request_id; }
  // Ends the connection; a receive blocked in another thread returns at once.
  virtual void close() = 0;
  virtual std::string recent_server_errors() const { return {}; }
};

// A server started by the caller, spoken to over its standard streams. The
// transport works on its own copies of the pipes (the caller keeps and
// closes its own): the server sees the end of its input only once the
// caller's copy is closed too, or the caller stops it. The server's standard
// error is drained into a small ring (recent_server_errors) so a chatty
// server never blocks on it; pass common::no_pipe when there is none.
std::unique_ptr<Transport> stdio_transport(common::PipeHandle to_server, common::PipeHandle from_server,
                                           common::PipeHandle server_errors);

// A server listening on this computer (streamable HTTP); any address that is
// not http on 127.0.0.1, ::1 or localhost is refused with a human message.
McpResult<std::unique_ptr<Transport>> http_transport(const std::string& loopback_url);

} // namespace kavri::mcp
