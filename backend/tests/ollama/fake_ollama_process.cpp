#include "fake_ollama_process.h"

#include <httplib.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace kavri::testing {

namespace {

// Tests live in <build>/tests and the fake in <build>/bin/testing.
std::filesystem::path fake_ollama_executable() {
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  return self.parent_path().parent_path() / "bin" / "testing" / "fake-ollama";
}

std::string read_first_line(int descriptor) {
  std::string line;
  char character = 0;
  while (::read(descriptor, &character, 1) == 1 && character != '\n') {
    line.push_back(character);
  }
  return line;
}

} // namespace

FakeOllamaProcess::FakeOllamaProcess() {
  const std::string executable = fake_ollama_executable().string();
  int output[2];
  if (::pipe(output) != 0) {
    throw std::runtime_error("pipe failed");
  }
  m_process = ::fork();
  if (m_process == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    ::close(output[0]);
    ::close(output[1]);
    ::execl(executable.c_str(), executable.c_str(), "--port", "0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output[1]);
  const std::string line = read_first_line(output[0]);
  ::close(output[0]);
  m_port = line.empty() ? 0 : std::stoi(line);
  if (m_port <= 0) {
    throw std::runtime_error("fake-ollama did not start: " + executable);
  }
}

FakeOllamaProcess::~FakeOllamaProcess() {
  if (m_process > 0) {
    ::kill(m_process, SIGKILL);
    ::waitpid(m_process, nullptr, 0);
  }
}

std::string FakeOllamaProcess::base_url() const {
  return "http://127.0.0.1:" + std::to_string(m_port);
}

nlohmann::json FakeOllamaProcess::recorded_requests() const {
  httplib::Client client("127.0.0.1", m_port);
  const auto result = client.Get("/_fake/requests");
  if (!result || result->status != 200) {
    throw std::runtime_error("could not read the fake's request log");
  }
  return nlohmann::json::parse(result->body).at("requests");
}

void FakeOllamaProcess::release_holds() const {
  httplib::Client client("127.0.0.1", m_port);
  client.Post("/_fake/release", "", "application/json");
}

} // namespace kavri::testing
