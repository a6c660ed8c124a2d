#include "linux/single_instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace kavri {

namespace {

constexpr std::size_t hand_over_size_limit = 256 * 1024;
constexpr auto primary_answer_deadline = std::chrono::seconds(10);

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto text = path.string();
  if (text.size() >= sizeof address.sun_path)
    return Failure{"The single-instance socket path is too long: " + text};
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

Result<UniqueDescriptor> connect_to(const std::filesystem::path& path) {
  auto address = socket_address(path);
  if (!address.ok())
    return address.failure();
  UniqueDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection)
    return system_failure(errno);
  if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address.value()),
                sizeof address.value()) != 0)
    return system_failure(errno);
  return connection;
}

bool write_all(int descriptor, const std::string& data) {
  std::size_t written = 0;
  while (written < data.size()) {
    const auto count = ::send(descriptor, data.data() + written, data.size() - written, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return false;
    written += static_cast<std::size_t>(count);
  }
  return true;
}

} // namespace

Result<std::filesystem::path> user_runtime_directory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    std::error_code ignored;
    if (std::filesystem::is_directory(runtime, ignored))
      return std::filesystem::path(runtime);
  }
  // Without a runtime folder, a folder of our own below /tmp; it must belong
  // to this user and be closed to others, or another user could stand in.
  const auto folder = std::filesystem::path("/tmp") / ("kavri-vude-" + std::to_string(::getuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return system_failure(errno);
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0)
    return system_failure(errno);
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid() || (status.st_mode & 077) != 0)
    return Failure{"The folder " + folder.string() + " is not a private folder of this user."};
  return folder;
}

Result<SingleInstanceGuard> SingleInstanceGuard::acquire(const std::string& identifier) {
  auto folder = user_runtime_directory();
  if (!folder.ok())
    return folder.failure();
  const auto key = identifier + "-" + std::to_string(::getuid());

  SingleInstanceGuard guard;
  guard.m_socket_path = folder.value() / (key + ".sock");
  const auto lock_path = folder.value() / (key + ".lock");
  guard.m_lock.reset(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!guard.m_lock)
    return system_failure(errno);
  if (::flock(guard.m_lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK)
      return system_failure(errno);
    guard.m_role = Role::Secondary;
    guard.m_lock.reset();
    return guard;
  }

  guard.m_role = Role::Primary;
  auto address = socket_address(guard.m_socket_path);
  if (!address.ok())
    return address.failure();
  // A socket file left by a crashed first process; holding the lock makes it ours to remove.
  ::unlink(guard.m_socket_path.c_str());
  guard.m_listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!guard.m_listener)
    return system_failure(errno);
  if (::bind(guard.m_listener.get(), reinterpret_cast<const sockaddr*>(&address.value()),
             sizeof address.value()) != 0)
    return system_failure(errno);
  if (::listen(guard.m_listener.get(), 8) != 0)
    return system_failure(errno);
  return guard;
}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (m_role == Role::Primary && m_listener)
    ::unlink(m_socket_path.c_str());
}

Outcome SingleInstanceGuard::hand_over(const HandOver& hand_over) const {
  // The first process may hold the lock a moment before it listens.
  const auto give_up_at = std::chrono::steady_clock::now() + primary_answer_deadline;
  Result<UniqueDescriptor> connection = connect_to(m_socket_path);
  while (!connection.ok() && std::chrono::steady_clock::now() < give_up_at) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connection = connect_to(m_socket_path);
  }
  if (!connection.ok())
    return Failure{"Kavri Vude is already running but did not answer: " + connection.error()};

  const int descriptor = connection.value().get();
  timeval timeout{static_cast<time_t>(primary_answer_deadline.count()), 0};
  ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (!write_all(descriptor, encode_hand_over(hand_over)))
    return system_failure(errno);
  ::shutdown(descriptor, SHUT_WR);
  // The first process closes the connection once it has read everything.
  char ignored;
  while (true) {
    const auto count = ::recv(descriptor, &ignored, 1, 0);
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      return Failure{"Kavri Vude is already running but did not answer: " +
                     std::string(std::strerror(errno))};
    if (count == 0)
      return Success{};
  }
}

std::optional<HandOver> SingleInstanceGuard::accept_hand_over() const {
  UniqueDescriptor connection(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!connection)
    return std::nullopt;
  // Only this user can reach the socket, and the second process writes at
  // once, so a short bounded read on the event-loop thread is acceptable.
  timeval timeout{2, 0};
  ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string message;
  char buffer[4096];
  while (message.size() < hand_over_size_limit) {
    const auto count = ::recv(connection.get(), buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      break;
    message.append(buffer, static_cast<std::size_t>(count));
  }
  return decode_hand_over(message);
}

} // namespace kavri
