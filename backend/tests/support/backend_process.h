#pragma once

#include "support/backend_client.h"
#include "support/child_process.h"
#include "support/temporary_directory.h"

#include "store/database.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kavri::test_support {

struct BackendOptions {
  // OLLAMA_HOST for the backend, e.g. "127.0.0.1:PORT" of a fake; unset means
  // a closed port, so the backend sees Ollama as unreachable.
  std::optional<std::string> ollama_host;
  // Further environment for the backend (KAVRI_ALLOWED_ORIGINS, ...).
  std::map<std::string, std::string> environment;
};

// The real kavri-backend executable on a free loopback port with its own
// temporary data root and a fresh token. start() returns once GET /status
// answers; the process is killed with SIGKILL when this object goes away.
class BackendProcess {
public:
  explicit BackendProcess(BackendOptions options = {});
  ~BackendProcess();
  BackendProcess(const BackendProcess&) = delete;
  BackendProcess& operator=(const BackendProcess&) = delete;

  BackendClient client() const { return BackendClient("127.0.0.1", m_port, m_token); }
  std::uint16_t port() const { return m_port; }
  const std::string& token() const { return m_token; }
  const std::filesystem::path& data_root() const { return m_data_root; }
  // Resident memory of the running process in bytes (VmRSS; on Windows its
  // working set), 0 when unknown.
  std::size_t resident_bytes() const;
  // The process id while it runs, -1 before it has started.
  std::int64_t pid() const;
  // The most resident memory the process has had since it started (VmHWM;
  // on Windows the peak working set).
  std::size_t peak_resident_bytes() const;

  // SIGKILL, as the shell does; the data root stays.
  void kill();
  // kill() if still running, then start again on the same data root (new port and token).
  void restart();
  bool running();
  // Everything the process wrote to standard output and error so far.
  std::string output() const;

  // Writes straight into the backend's database through a second connection
  // (SQLite's locking makes that safe while the backend runs). For states no
  // route can produce by itself, such as a chat history without a model.
  void write_database(const std::function<void(store::Connection&)>& work) const;

private:
  void start();

  BackendOptions m_options;
  TemporaryDirectory m_directory;
  std::filesystem::path m_data_root;
  std::filesystem::path m_output_file;
  std::uint16_t m_port = 0;
  std::string m_token;
  std::unique_ptr<ChildProcess> m_process;
};

std::filesystem::path backend_executable();
std::string random_token();

} // namespace kavri::test_support
