#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavri::config {

// Everything the sidecar learns from its command line and environment.
struct LaunchConfig {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  std::string instance_token;
  std::filesystem::path data_root;
  std::string ollama_url = "http://127.0.0.1:11434";
  // Embedding model for memory retrieval (KAVRI_EMBED_MODEL).
  std::string embed_model = "nomic-embed-text";
  // Temperature offered for new chats when the model catalogue gives none.
  double default_temperature = 0.7;
  std::vector<std::string> allowed_origins{"kavri://localhost"};
  // Idle time between keep-alive comments on event streams.
  int event_stream_keep_alive_milliseconds = 15000;
};

struct LaunchConfigResult {
  std::optional<LaunchConfig> config;
  std::string error;
};

using Environment = std::map<std::string, std::string>;

// The process's environment, in UTF-8.
Environment read_process_environment();
// Adds one "NAME=value" entry; an entry without "=" is left out.
void add_environment_entry(Environment& environment, std::string_view entry);

// Validates everything up front so the process never listens half-configured.
LaunchConfigResult parse_launch_config(const std::vector<std::string>& arguments,
                                       const Environment& environment);

bool is_loopback_host(const std::string& host);
// A numeric IPv4 or IPv6 address in the loopback range.
bool is_loopback_address(const std::string& text);

// Ollama's own convention: OLLAMA_HOST may be "host", "host:port" or a full
// URL (http or https, with a path when Ollama sits behind a proxy). A bare
// host gets port 11434; a URL without a port gets its scheme's (80, 443).
std::string normalize_ollama_url(const std::string& value);

} // namespace kavri::config
