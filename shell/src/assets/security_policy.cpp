#include "assets/security_policy.h"

#include "assets/page_origin.h"

namespace kavri {

std::string content_security_policy(std::span<const std::string_view> script_hash_sources,
                                    std::string_view style_nonce, PolicyVariant variant) {
  // The page's own scheme is 'self'. The bridge is a script message
  // channel, not an origin, so it needs no connect-src entry. Frames load
  // only the runner's two previews: the HTML preview document (never the
  // interface itself, which a frame must not carry) and the GUI preview on
  // the loopback display the backend names.
  std::string script_sources = "'self' 'unsafe-inline'";
  for (const auto& source : script_hash_sources) {
    script_sources += ' ';
    script_sources += source;
  }
  std::string connect_sources = "'self' http://127.0.0.1:* http://localhost:*";
  if (variant == PolicyVariant::DevelopmentServer)
    connect_sources += " ws://127.0.0.1:* ws://localhost:*";

  return "default-src 'self'; "
         "base-uri 'self'; "
         "form-action 'self'; "
         "object-src 'none'; "
         "frame-src " +
         std::string(page_origin) + std::string(runner_preview_path) +
         " http://127.0.0.1:*; "
         "script-src " +
         script_sources + "; style-src 'self' 'unsafe-inline' 'nonce-" + std::string(style_nonce) +
         "'; "
         "img-src 'self' data: blob:; "
         "font-src 'self' data:; "
         "media-src 'self' data: blob:; "
         "connect-src " +
         connect_sources;
}

std::string runner_preview_content_security_policy() {
  return "default-src 'none'; "
         "script-src 'unsafe-inline'; "
         "style-src 'unsafe-inline'; "
         "img-src data: blob:; "
         "font-src data:; "
         "media-src data: blob:; "
         "connect-src 'none'; "
         "form-action 'none'; "
         "base-uri 'none'; "
         "sandbox allow-scripts allow-forms allow-modals allow-popups allow-pointer-lock";
}

std::string with_style_nonce(std::string_view html, std::string_view style_nonce) {
  const std::string_view placeholder = style_nonce_placeholder;
  std::string result;
  result.reserve(html.size());
  std::size_t position = 0;
  while (true) {
    const auto found = html.find(placeholder, position);
    if (found == std::string_view::npos)
      break;
    result.append(html.substr(position, found - position));
    result.append(style_nonce);
    position = found + placeholder.size();
  }
  result.append(html.substr(position));
  return result;
}

} // namespace kavri
