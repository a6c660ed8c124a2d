#pragma once

#include "app/application.h"
#include "support/backend_client.h"

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace kavri::app_test {

// The backend's Application in this process, on a data folder the test
// prepared, served on a free loopback port the way main() serves it: it
// listens first, then prepares while requests already arrive.
class RunningApplication {
public:
  RunningApplication(const std::filesystem::path& data_root, std::vector<store::Migration> migrations);
  ~RunningApplication();
  RunningApplication(const RunningApplication&) = delete;
  RunningApplication& operator=(const RunningApplication&) = delete;

  // What Application::prepare() returned.
  bool prepared() const { return m_prepared; }
  test_support::BackendClient client() const;

private:
  std::unique_ptr<app::Application> m_application;
  std::uint16_t m_port = 0;
  std::string m_token = "app-test-token";
  std::thread m_server;
  bool m_prepared = false;
};

} // namespace kavri::app_test
