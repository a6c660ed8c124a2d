#include "support/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdexcept>

namespace kavri::test_support {

std::uint16_t find_free_port() {
  const int socket_handle = socket(AF_INET, SOCK_STREAM, 0);
  if (socket_handle < 0) {
    throw std::runtime_error("socket() failed");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(socket_handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(socket_handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(socket_handle);
    throw std::runtime_error("reserving a port failed");
  }
  close(socket_handle);
  return ntohs(address.sin_port);
}

} // namespace kavri::test_support
