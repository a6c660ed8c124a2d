/*
 * Builds the sidecar's LaunchConfig from --host and --port arguments and from environment
 * variables, and rejects the whole launch with one message at the first problem.
 * parse_launch_config drives it, using helpers that parse ports, normalize OLLAMA_HOST the way
 * Ollama reads it and split the origin list. A LaunchConfig default stands wherever the matching
 * variable is unset or empty.
 */
#include "config/launch_config.h"

#include "common/text.h"
#include "common/utf8_path.h"

#include <algorithm>
#include <charconv>

namespace kavri::config {

namespace {

constexpr const char* default_ollama_url = "http://127.0.0.1:11434";

// The whole text must be a decimal from 1 to 65535: "", "0", "65536", "80x" and "+80" are all
// refused.
std::optional<std::uint16_t> parse_port(const std::string& text) {
  unsigned value = 0;
  const auto* end = text.data() + text.size();
  const auto [position, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || position != end || value == 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::vector<std::string> split_origins(const std::string& list) {
  std::vector<std::string> origins;
  std::size_t start = 0;
  while (start <= list.size()) {
    const auto comma = list.find(',', start);
    const auto end = comma == std::string::npos ? list.size() : comma;
    auto origin = common::trim(std::string_view(list).substr(start, end - start));
    while (!origin.empty() && origin.back() == '/') {
      origin.pop_back();
    }
    if (!origin.empty() && origin != "*") {
      origins.push_back(origin);
    }
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  return origins;
}

// An unset variable and an empty one read the same.
std::string environment_value(const Environment& environment, const std::string& name) {
  const auto found = environment.find(name);
  return found == environment.end() ? std::string{} : found->second;
}

} // namespace

// Splits at the first "=", so "A=b=c" sets A to "b=c"; a later entry for the same name replaces an
// earlier one.
void add_environment_entry(Environment& environment, std::string_view entry) {
  const auto equals = entry.find('=');
  if (equals != std::string_view::npos) {
    environment[std::string(entry.substr(0, equals))] = std::string(entry.substr(equals + 1));
  }
}

// "localhost" in any letter case, or a numeric loopback address.
bool is_loopback_host(const std::string& host) {
  return common::to_lower_ascii(host) == "localhost" || is_loopback_address(host);
}

std::string normalize_ollama_url(const std::string& value) {
  std::string text = common::trim(value);
  if (text.empty()) {
    return default_ollama_url;
  }
  std::string scheme = "http";
  // Like Ollama's own client: a bare host gets Ollama's port, a URL the port of its scheme.
  std::string default_port = "11434";
  const auto scheme_end = text.find("://");
  if (scheme_end != std::string::npos) {
    scheme = common::to_lower_ascii(text.substr(0, scheme_end));
    text = text.substr(scheme_end + 3);
    default_port = scheme == "https" ? "443" : "80";
  }
  while (!text.empty() && text.back() == '/') {
    text.pop_back();
  }
  const auto path_start = text.find('/');
  std::string authority = path_start == std::string::npos ? text : text.substr(0, path_start);
  const std::string path = path_start == std::string::npos ? "" : text.substr(path_start);
  // An IPv6 address without brackets carries no port.
  if (!authority.starts_with('[') && std::count(authority.begin(), authority.end(), ':') > 1) {
    authority = "[" + authority + "]";
  }
  const bool bracketed = authority.starts_with('[');
  const auto port_colon = authority.rfind(':');
  // In a bracketed host, a colon counts as the port separator only after "]": "[::1]:9000" splits
  // into "[::1]" and "9000", while "[::1]" has no port.
  const bool has_port = port_colon != std::string::npos && (!bracketed || port_colon > authority.find(']'));
  std::string host = has_port ? authority.substr(0, port_colon) : authority;
  std::string port = has_port ? authority.substr(port_colon + 1) : "";
  // Ollama listens on all interfaces when told 0.0.0.0; a client reaches it on loopback.
  if (host.empty() || host == "0.0.0.0") {
    host = "127.0.0.1";
  }
  if (!parse_port(port)) {
    port = default_port;
  }
  return scheme + "://" + host + ":" + port + path;
}

LaunchConfigResult parse_launch_config(const std::vector<std::string>& arguments,
                                       const Environment& environment) {
  LaunchConfig config;
  bool port_given = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    // Only --host and --port are accepted, each followed by a value; when one is repeated, the
    // last value wins.
    if (argument != "--host" && argument != "--port") {
      return {std::nullopt, "Unknown argument: " + argument};
    }
    if (index + 1 >= arguments.size()) {
      return {std::nullopt, "Missing value after " + argument};
    }
    const std::string& value = arguments[++index];
    if (argument == "--host") {
      config.host = value;
      continue;
    }
    const auto port = parse_port(value);
    if (!port) {
      return {std::nullopt, "Invalid port: " + value};
    }
    config.port = *port;
    port_given = true;
  }
  if (!port_given) {
    return {std::nullopt, "Missing --port"};
  }
  // Checked before "localhost" is rewritten, so any letter case of it passes.
  if (!is_loopback_host(config.host)) {
    return {std::nullopt, "Refusing to listen on " + config.host + ": only loopback addresses are allowed"};
  }
  // The listener binds the numeric loopback address rather than a name.
  if (common::to_lower_ascii(config.host) == "localhost") {
    config.host = "127.0.0.1";
  }

  config.instance_token = environment_value(environment, "KAVRI_INSTANCE_TOKEN");
  if (config.instance_token.empty()) {
    return {std::nullopt, "KAVRI_INSTANCE_TOKEN must be set to a non-empty token"};
  }
  const std::string data_root = environment_value(environment, "KAVRI_DATA_DIR");
  if (data_root.empty()) {
    return {std::nullopt, "KAVRI_DATA_DIR must name the data directory"};
  }
  // A relative KAVRI_DATA_DIR is resolved against the current directory.
  config.data_root = std::filesystem::absolute(common::path_from_utf8(data_root));
  config.ollama_url = normalize_ollama_url(environment_value(environment, "OLLAMA_HOST"));
  if (!config.ollama_url.starts_with("http://") && !config.ollama_url.starts_with("https://")) {
    return {std::nullopt, "OLLAMA_HOST must be a host, host:port or an http:// or https:// address"};
  }
  const std::string embed_model = common::trim(environment_value(environment, "KAVRI_EMBED_MODEL"));
  if (!embed_model.empty()) {
    config.embed_model = embed_model;
  }
  for (auto& origin : split_origins(environment_value(environment, "KAVRI_ALLOWED_ORIGINS"))) {
    config.allowed_origins.push_back(std::move(origin));
  }
  const std::string keep_alive = environment_value(environment, "KAVRI_EVENT_STREAM_KEEP_ALIVE_MS");
  if (!keep_alive.empty()) {
    int milliseconds = 0;
    const auto* end = keep_alive.data() + keep_alive.size();
    const auto [position, error] = std::from_chars(keep_alive.data(), end, milliseconds);
    // from_chars into an int refuses values that overflow, and anything under 10 ms is refused as
    // well.
    if (error != std::errc{} || position != end || milliseconds < 10) {
      return {std::nullopt, "KAVRI_EVENT_STREAM_KEEP_ALIVE_MS must be a number of milliseconds >= 10"};
    }
    config.event_stream_keep_alive_milliseconds = milliseconds;
  }
  return {std::move(config), {}};
}

} // namespace kavri::config
