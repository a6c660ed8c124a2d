#include "fake_ollama_server.h"

#include "support/backend_process.h"
#include "support/wait_until.h"

#include <httplib.h>

#include <fstream>
#include <stdexcept>

namespace kavri::contract_runs {

namespace {

std::string first_line_of(const std::filesystem::path& file) {
  std::ifstream stream(file);
  std::string line;
  if (std::getline(stream, line) && !stream.eof()) {
    return line;
  }
  return {};
}

} // namespace

FakeOllamaServer::FakeOllamaServer() {
  const auto executable = test_support::fake_ollama_executable();
  if (!executable) {
    throw std::runtime_error("this build has no fake-ollama program");
  }
  const auto output = m_directory.path() / "fake-ollama.out";
  m_process = std::make_unique<test_support::ChildProcess>(*executable, std::vector<std::string>{"--port", "0"},
                                                           std::map<std::string, std::string>{}, output);
  // The first line of its output is the port it listens on.
  test_support::wait_until([&] { return !first_line_of(output).empty() || !m_process->running(); });
  const std::string line = first_line_of(output);
  m_port = line.empty() ? 0 : std::stoi(line);
  if (m_port <= 0) {
    throw std::runtime_error("fake-ollama did not start");
  }
}

nlohmann::json FakeOllamaServer::chat_requests() const {
  httplib::Client client("127.0.0.1", m_port);
  const auto answer = client.Get("/_fake/requests");
  if (!answer || answer->status != 200) {
    throw std::runtime_error("could not read the fake's request log");
  }
  const nlohmann::json log = nlohmann::json::parse(answer->body);
  nlohmann::json chats = nlohmann::json::array();
  for (const auto& request : log.at("requests")) {
    if (request.at("path") == "/api/chat") {
      chats.push_back(request.at("body"));
    }
  }
  return chats;
}

void FakeOllamaServer::release_holds() const {
  httplib::Client client("127.0.0.1", m_port);
  client.Post("/_fake/release", "", "application/json");
}

void FakeOllamaServer::put(const std::string& path, const nlohmann::json& body) const {
  httplib::Client client("127.0.0.1", m_port);
  const auto answer = client.Put(path, body.dump(), "application/json");
  if (!answer || answer->status != 200) {
    throw std::runtime_error("the fake refused " + path);
  }
}

} // namespace kavri::contract_runs
