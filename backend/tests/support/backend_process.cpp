#include "support/backend_process.h"

#include "common/utf8_path.h"
#include "support/free_port.h"
#include "support/wait_until.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kavri::test_support {

std::filesystem::path backend_executable() { return KAVRI_BACKEND_EXECUTABLE; }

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
    environment["KAVRI_DATA_DIR"] = common::utf8_of(m_data_root);
    environment["OLLAMA_HOST"] =
        m_options.ollama_host.value_or("127.0.0.1:" + std::to_string(find_free_port()));
    m_process = std::make_unique<ChildProcess>(
        backend_executable(),
        std::vector<std::string>{"--host", "127.0.0.1", "--port", std::to_string(m_port)}, environment,
        m_output_file);
    const BackendClient status_client = client();
    std::string phase;
    const bool answered = wait_until([&] {
      if (!m_process->running()) {
        return true;
      }
      // The port opens before the database is upgraded; only a ready backend
      // serves the routes the tests call, and a failed start stays failed.
      const auto answer = status_client.get("/status");
      phase = answer.status == 200 ? answer.json().value("startup_phase", std::string("ready")) : "";
      return phase == "ready" || phase == "failed";
    });
    if (answered && phase == "failed") {
      throw std::runtime_error("kavri-backend failed to start; output:\n" + output());
    }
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

std::int64_t BackendProcess::pid() const { return m_process ? m_process->id() : -1; }

} // namespace kavri::test_support
