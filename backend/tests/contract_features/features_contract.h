#pragma once

#include "support/backend_process.h"
#include "support/child_process.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

namespace kavri::features_contract {

// The fake Ollama on a port it picks itself.
class FakeOllama {
public:
  FakeOllama();
  std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
  std::uint16_t port() const { return m_port; }
  // Bodies of every /api/chat, /api/show and /api/embed request so far.
  nlohmann::json requests() const;
  void put_models(const nlohmann::json& models) const;

private:
  test_support::TemporaryDirectory m_directory;
  std::unique_ptr<test_support::ChildProcess> m_process;
  std::uint16_t m_port = 0;
};

// One backend against one fake Ollama, with helpers that drive it the way the
// interface does.
class FeaturesContract : public ::testing::Test {
protected:
  explicit FeaturesContract(std::map<std::string, std::string> environment = {});

  test_support::BackendClient& client() { return m_client; }

  void create_profile(const std::string& user_id, std::optional<std::string> password = std::nullopt);
  // Starts a chat run and reads its stream to the terminal event; returns the run id.
  std::string chat(const std::string& user_id, const std::string& thread_id, const std::string& prompt,
                   bool cross_vude_memory = true, const std::string& thread_title = "Notes");
  nlohmann::json search(const std::string& user_id, const std::string& query,
                        const std::string& current_thread_id = "", int limit = 8);

  FakeOllama m_ollama;
  test_support::BackendProcess m_backend;
  test_support::BackendClient m_client;
};

// Query-string encoding as the interface's form encoding does it.
std::string form_encode(const std::string& text);

} // namespace kavri::features_contract
