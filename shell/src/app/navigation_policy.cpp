#include "app/navigation_policy.h"

#include "assets/page_origin.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace kavri {

namespace {

std::string lower_case_scheme(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos)
    return {};
  std::string scheme(uri.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

// http://127.0.0.1:<port> and a path: the address a sandboxed program's
// display is served on. The port must end the authority, so that
// "http://127.0.0.1:80@elsewhere/" is not taken for it.
bool is_loopback_display(std::string_view uri) {
  constexpr std::string_view prefix = "http://127.0.0.1:";
  if (!uri.starts_with(prefix))
    return false;
  const auto rest = uri.substr(prefix.size());
  const auto digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
  if (digits == 0 || digits > 5)
    return false;
  return digits == rest.size() || rest[digits] == '/' || rest[digits] == '?' || rest[digits] == '#';
}

} // namespace

NavigationVerdict judge_navigation(std::string_view uri, UserGesture gesture, NavigationTarget target) {
  if (target == NavigationTarget::ThisWindow) {
    const std::string_view origin = page_origin;
    if (uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/'))
      return NavigationVerdict::Allow;
    // Inline documents in frames; the policy decides what they may load.
    if (uri == "about:blank" || uri == "about:srcdoc")
      return NavigationVerdict::Allow;
    // The runner's GUI preview frame, whichever way WebKit counts the click
    // that led to it. The policy admits only this address to frames, and the
    // bridge is given only to the interface's own pages, so a window that
    // went there would hold no channel either.
    if (is_loopback_display(uri))
      return NavigationVerdict::Allow;
  }
  // New windows are only made through window_create; a link that asks for
  // one goes to the browser when the user followed it.
  const auto scheme = lower_case_scheme(uri);
  const bool is_web_or_mail = scheme == "http" || scheme == "https" || scheme == "mailto";
  if (is_web_or_mail && gesture == UserGesture::Yes)
    return NavigationVerdict::OpenInBrowser;
  return NavigationVerdict::Refuse;
}

} // namespace kavri
