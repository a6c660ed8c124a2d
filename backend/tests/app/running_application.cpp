#include "app/running_application.h"

#include "support/free_port.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace kavri::app_test {

RunningApplication::RunningApplication(const std::filesystem::path& data_root,
                                       std::vector<store::Migration> migrations) {
  for (int attempt = 0; attempt < 5 && !m_server.joinable(); ++attempt) {
    config::LaunchConfig config;
    config.port = test_support::find_free_port();
    config.instance_token = m_token;
    config.data_root = data_root;
    // A closed port: these tests never reach Ollama.
    config.ollama_url = "http://127.0.0.1:9";
    m_application = std::make_unique<app::Application>(config, migrations);
    m_application->open_storage();
    if (m_application->listen()) {
      m_port = config.port;
      m_server = std::thread([this] { m_application->serve(); });
    } else {
      m_application.reset();
    }
  }
  if (!m_server.joinable()) {
    ADD_FAILURE() << "the application could not listen on a free port";
    return;
  }
  // Serving has begun once anything answers; only then can stop() end it.
  const auto answering = client();
  EXPECT_TRUE(test_support::wait_until([&] { return answering.get("/status").status != 0; }));
  m_prepared = m_application->prepare();
}

RunningApplication::~RunningApplication() {
  if (m_server.joinable()) {
    m_application->stop();
    m_server.join();
    m_application->run_shutdown_hooks();
  }
}

test_support::BackendClient RunningApplication::client() const {
  return test_support::BackendClient("127.0.0.1", m_port, m_token);
}

} // namespace kavri::app_test
