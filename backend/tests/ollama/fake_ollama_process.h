#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <sys/types.h>

namespace kavri::testing {

// Runs the fake Ollama (built beside the tests) on a free port for one test
// and kills it afterwards.
class FakeOllamaProcess {
public:
  FakeOllamaProcess();
  ~FakeOllamaProcess();
  FakeOllamaProcess(const FakeOllamaProcess&) = delete;
  FakeOllamaProcess& operator=(const FakeOllamaProcess&) = delete;

  int port() const { return m_port; }
  std::string base_url() const;

  // Bodies the fake received, oldest first, as its /_fake/requests lists them.
  nlohmann::json recorded_requests() const;
  void release_holds() const;

private:
  pid_t m_process = -1;
  int m_port = 0;
};

} // namespace kavri::testing
