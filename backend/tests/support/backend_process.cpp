#include "support/backend_process.h"

#include "support/wait_until.h"

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kavri::test_support {

std::filesystem::path backend_executable() { return KAVRI_BACKEND_EXECUTABLE; }

std::optional<std::filesystem::path> fake_ollama_executable() {
#ifdef KAVRI_FAKE_OLLAMA_EXECUTABLE
  return std::filesystem::path(KAVRI_FAKE_OLLAMA_EXECUTABLE);
#else
  return std::nullopt;
#endif
}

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

std::string random_token() {
  std::random_device device;
  std::ostringstream text;
  text << "kavri-test-" << std::hex << device() << device() << device() << device();
  return text.str();
}

BackendProcess::BackendProcess(BackendOptions options) : m_options(std::move(options)) {
  m_data_root = m_directory.path() / "runtime";
  m_output_file = m_directory.path() / "backend-output.log";
  start();
}

BackendProcess::~BackendProcess() = default;

void BackendProcess::start() {
  // A port found free can be taken before the backend binds it; then the
  // backend exits at once and the next attempt takes another port.
  for (int attempt = 0; attempt < 5; ++attempt) {
    m_port = find_free_port();
    m_token = random_token();
    std::map<std::string, std::string> environment = m_options.environment;
    environment["KAVRI_INSTANCE_TOKEN"] = m_token;
    environment["KAVRI_DATA_DIR"] = m_data_root.string();
    environment["OLLAMA_HOST"] =
        m_options.ollama_host.value_or("127.0.0.1:" + std::to_string(find_free_port()));
    m_process = std::make_unique<ChildProcess>(
        backend_executable(),
        std::vector<std::string>{"--host", "127.0.0.1", "--port", std::to_string(m_port)},
        environment, m_output_file);
    const BackendClient status_client = client();
    const bool answered = wait_until([&] {
      if (!m_process->running()) {
        return true;
      }
      return status_client.get("/status").status == 200;
    });
    if (answered && m_process->running()) {
      return;
    }
    if (!answered) {
      throw std::runtime_error("kavri-backend did not answer /status in time; output:\n" + output());
    }
  }
  throw std::runtime_error("kavri-backend exited at start-up on every attempt; output:\n" + output());
}

void BackendProcess::kill() {
  if (m_process) {
    m_process->kill_now();
    m_process->wait_for_exit();
  }
}

void BackendProcess::restart() {
  kill();
  start();
}

bool BackendProcess::running() { return m_process && m_process->running(); }

void BackendProcess::write_database(const std::function<void(store::Connection&)>& work) const {
  auto database = store::Database::open(m_data_root / store::Database::file_name);
  database->write(work);
}

std::string BackendProcess::output() const {
  std::ifstream file(m_output_file);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

} // namespace kavri::test_support
