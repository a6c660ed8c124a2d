#include "config/launch_config.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kavri::config {
namespace {

const Environment base_environment{{"KAVRI_INSTANCE_TOKEN", "token"}, {"KAVRI_DATA_DIR", "/tmp/kavri-data"}};

TEST(LaunchConfigTest, ReadsArgumentsAndEnvironment) {
  Environment environment = base_environment;
  environment["KAVRI_ALLOWED_ORIGINS"] = " http://127.0.0.1:5173/ , ,*,http://localhost:4173";
  const auto result = parse_launch_config({"--host", "127.0.0.1", "--port", "4321"}, environment);
  ASSERT_TRUE(result.config) << result.error;
  EXPECT_EQ(result.config->port, 4321);
  EXPECT_EQ(result.config->instance_token, "token");
  // Absolute already on POSIX; Windows puts the current drive in front.
  EXPECT_EQ(result.config->data_root, std::filesystem::absolute("/tmp/kavri-data"));
  EXPECT_EQ(result.config->ollama_url, "http://127.0.0.1:11434");
  EXPECT_EQ(
      result.config->allowed_origins,
      (std::vector<std::string>{"kavri://localhost", "http://127.0.0.1:5173", "http://localhost:4173"}));
}

// The environment is UTF-8; a folder name the system's narrow code page
// cannot spell must arrive whole.
TEST(LaunchConfigTest, KeepsADataFolderNameInAnyScript) {
  Environment environment = base_environment;
  environment["KAVRI_DATA_DIR"] = "/tmp/kavri-\xc3\xbc-\xe6\x95\xb0\xe6\x8d\xae";
  const auto result = parse_launch_config({"--port", "4321"}, environment);
  ASSERT_TRUE(result.config) << result.error;
  const std::u8string name = result.config->data_root.filename().u8string();
  EXPECT_EQ(std::string(name.begin(), name.end()), "kavri-\xc3\xbc-\xe6\x95\xb0\xe6\x8d\xae");
}

TEST(LaunchConfigTest, RefusesWhatWouldExposeOrMisconfigureTheServer) {
  const struct {
    std::vector<std::string> arguments;
    Environment environment;
  } cases[] = {
      {{"--host", "0.0.0.0", "--port", "4321"}, base_environment},
      {{"--host", "192.168.1.5", "--port", "4321"}, base_environment},
      {{"--host", "example.com", "--port", "4321"}, base_environment},
      {{"--host", "127.0.0.1"}, base_environment},
      {{"--host", "127.0.0.1", "--port", "70000"}, base_environment},
      {{"--host", "127.0.0.1", "--port", "12ab"}, base_environment},
      {{"--host", "127.0.0.1", "--port"}, base_environment},
      {{"--verbose"}, base_environment},
      {{"--port", "4321"}, {{"KAVRI_DATA_DIR", "/tmp/kavri-data"}}},
      {{"--port", "4321"}, {{"KAVRI_INSTANCE_TOKEN", "token"}}},
      {{"--port", "4321"},
       {{"KAVRI_INSTANCE_TOKEN", "token"},
        {"KAVRI_DATA_DIR", "/tmp/kavri-data"},
        {"OLLAMA_HOST", "ftp://box"}}},
  };
  for (const auto& test_case : cases) {
    const auto result = parse_launch_config(test_case.arguments, test_case.environment);
    EXPECT_FALSE(result.config) << testing::PrintToString(test_case.arguments);
    EXPECT_FALSE(result.error.empty());
  }
}

TEST(LaunchConfigTest, AcceptsEveryLoopbackSpelling) {
  for (const std::string host : {"127.0.0.1", "127.1.2.3", "localhost", "::1"}) {
    EXPECT_TRUE(is_loopback_host(host)) << host;
  }
  for (const std::string host : {"0.0.0.0", "::", "10.0.0.1", "128.0.0.1", "", "localhost.example"}) {
    EXPECT_FALSE(is_loopback_host(host)) << host;
  }
}

TEST(LaunchConfigTest, NormalizesOllamaHostLikeOllamaDoes) {
  const struct {
    std::string value;
    std::string expected;
  } cases[] = {
      {"", "http://127.0.0.1:11434"},
      {"127.0.0.1", "http://127.0.0.1:11434"},
      {"127.0.0.1:5000", "http://127.0.0.1:5000"},
      {"0.0.0.0", "http://127.0.0.1:11434"},
      {"http://localhost:8080/", "http://localhost:8080"},
      {"https://ollama.internal", "https://ollama.internal:443"},
      {"HTTP://box:1234", "http://box:1234"},
      {"[::1]:9999", "http://[::1]:9999"},
      {":7000", "http://127.0.0.1:7000"},
      // A URL without a port takes its scheme's port, as Ollama's own client does.
      {"http://ollama.lan", "http://ollama.lan:80"},
      {"https://ollama.lan/", "https://ollama.lan:443"},
      {"  gpu-box:11435/ ", "http://gpu-box:11435"},
      {"https://proxy.lan/ollama/", "https://proxy.lan:443/ollama"},
      {"::1", "http://[::1]:11434"},
      {"box:notaport", "http://box:11434"},
  };
  for (const auto& test_case : cases) {
    EXPECT_EQ(normalize_ollama_url(test_case.value), test_case.expected) << test_case.value;
  }
}

} // namespace
} // namespace kavri::config
