#include "linux/test_control.h"

#include "linux/gtk_window_platform.h"
#include "linux/unique_descriptor.h"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

namespace kavri {

namespace {

class TestControl : public WindowObserver {
public:
  TestControl(GtkWindowPlatform& windows, UniqueDescriptor connection)
      : m_windows(windows), m_connection(std::move(connection)) {
    g_unix_fd_add(m_connection.get(), G_IO_IN, on_readable, this);
  }

  void window_shown(std::string_view label) override { send("event shown " + std::string(label)); }
  void page_loaded(std::string_view label) override { send("event page-loaded " + std::string(label)); }
  void close_requested(std::string_view label) override {
    send("event close-requested " + std::string(label));
  }
  void second_launch_received() override { send("event second-launch main"); }

private:
  void send(std::string line) {
    line.push_back('\n');
    std::size_t written = 0;
    while (written < line.size()) {
      const auto count =
          ::send(m_connection.get(), line.data() + written, line.size() - written, MSG_NOSIGNAL);
      if (count < 0 && errno == EINTR)
        continue;
      if (count <= 0)
        return;
      written += static_cast<std::size_t>(count);
    }
  }

  void handle(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "close") {
      std::string label;
      words >> label;
      (void)m_windows.close_window(label);
      return;
    }
    if (verb == "eval") {
      std::string id;
      std::string label;
      words >> id >> label;
      std::string body;
      std::getline(words, body);
      m_windows.evaluate_in_window(label, body, [this, id](Result<std::string> result) {
        if (result.ok())
          send("result " + id + " ok " + result.value());
        else
          send("result " + id + " error " + result.error());
      });
    }
  }

  static gboolean on_readable(gint descriptor, GIOCondition, gpointer data) {
    auto& control = *static_cast<TestControl*>(data);
    char buffer[4096];
    const auto count = ::recv(descriptor, buffer, sizeof buffer, 0);
    if (count <= 0)
      return G_SOURCE_REMOVE;
    control.m_pending.append(buffer, static_cast<std::size_t>(count));
    std::size_t end;
    while ((end = control.m_pending.find('\n')) != std::string::npos) {
      const auto line = control.m_pending.substr(0, end);
      control.m_pending.erase(0, end + 1);
      control.handle(line);
    }
    return G_SOURCE_CONTINUE;
  }

  GtkWindowPlatform& m_windows;
  UniqueDescriptor m_connection;
  std::string m_pending;
};

WindowObserver* attach(GtkWindowPlatform& windows) {
  const char* path = std::getenv("KAVRI_TEST_CONTROL_SOCKET");
  if (!path || !*path)
    return nullptr;
  UniqueDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  if (!connection ||
      ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Said aloud: a test waiting on the other end would otherwise only see silence.
    std::cerr << "kavri-vude: the test control socket " << path
              << " could not be reached: " << std::strerror(errno) << std::endl;
    return nullptr;
  }
  // Lives as long as the process, like the windows it watches.
  return new TestControl(windows, std::move(connection));
}

} // namespace

TestHooks test_control_hooks() { return TestHooks{attach}; }

} // namespace kavri
