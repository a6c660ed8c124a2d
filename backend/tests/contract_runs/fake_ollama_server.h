#pragma once

#include "support/child_process.h"
#include "support/temporary_directory.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace kavri::contract_runs {

// The fake Ollama program on a free port for one test; killed afterwards.
class FakeOllamaServer {
public:
  FakeOllamaServer();

  int port() const { return m_port; }
  // OLLAMA_HOST for the backend.
  std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }

  // The bodies of the /api/chat requests the fake received, oldest first.
  nlohmann::json chat_requests() const;
  void release_holds() const;
  void put(const std::string& path, const nlohmann::json& body) const;

private:
  test_support::TemporaryDirectory m_directory;
  std::unique_ptr<test_support::ChildProcess> m_process;
  int m_port = 0;
};

} // namespace kavri::contract_runs
