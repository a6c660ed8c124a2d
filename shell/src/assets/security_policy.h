#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kavri {

enum class PolicyVariant {
  Packaged,
  // Also admits the development server's WebSocket on loopback; never in a packaged build.
  DevelopmentServer,
};

inline constexpr const char* style_nonce_placeholder = "__KAVRI_STYLE_NONCE__";

// The runner's HTML preview: a document of its own, so that it is not held to
// the page's script hashes, and always sandboxed, whoever loads it.
inline constexpr std::string_view runner_preview_path = "/runner-preview.html";

// The page's content security policy, completed with the hash sources of the
// scripts the page runs inline and the nonce of this one response.
std::string content_security_policy(std::span<const std::string_view> script_hash_sources,
                                    std::string_view style_nonce, PolicyVariant variant);

// The preview's policy: its own inline scripts and styles run; it reaches no
// address at all and lives in an opaque origin (no storage, no bridge).
std::string runner_preview_content_security_policy();

// Puts the response's nonce wherever the page carries the placeholder.
std::string with_style_nonce(std::string_view html, std::string_view style_nonce);

} // namespace kavri
