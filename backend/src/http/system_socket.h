#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kavri::http {

// A socket as the system names it (a descriptor on POSIX, a SOCKET handle on
// Windows), held in a type wide enough for either.
using SocketHandle = std::uintptr_t;

// The few socket calls the connection loop and the server make, the same on
// every system: receives and sends never block, and every wait has a limit.
namespace system_socket {

using Clock = std::chrono::steady_clock;

enum class Readiness { readable, writable };
enum class Shut { sending, both };

// What one receive or send did: `bytes` moved (0 from a receive: the peer
// closed), or a failure; `try_again` when the call would have blocked or was
// interrupted, so nothing happened yet.
struct Transfer {
  std::ptrdiff_t bytes = -1;
  bool try_again = false;
};

// Makes the socket layer usable in this process; safe to call more than once.
void start_up();

// Sets an accepted connection up for the calls below: small writes go out at
// once, and sends and receives never block.
void prepare_connection(SocketHandle socket);
// Lets no other socket bind the listening socket's address while it is open.
void prepare_listener(SocketHandle socket);
bool listen(SocketHandle socket, int backlog);

// How long the system's poll waits for `latest`: never negative, -1 for no
// limit, capped to fit an int.
int poll_timeout_milliseconds(Clock::time_point latest);
// True once the socket is ready (or closed or failed, which a later call
// reports), false when `latest` passed first.
bool wait_until(SocketHandle socket, Readiness readiness, Clock::time_point latest);
Transfer receive(SocketHandle socket, char* target, std::size_t size);
// Looks at the next byte without taking it.
Transfer peek(SocketHandle socket);
Transfer send(SocketHandle socket, const char* source, std::size_t size);

void shut(SocketHandle socket, Shut what);
void close(SocketHandle socket);

// The address at either end as text and port; left unchanged when unknown.
void remote_address(SocketHandle socket, std::string& ip, int& port);
void local_address(SocketHandle socket, std::string& ip, int& port);

} // namespace system_socket
} // namespace kavri::http
