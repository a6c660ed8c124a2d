#pragma once

#include <string_view>

namespace kavri {

enum class NavigationVerdict {
  Allow,
  OpenInBrowser,
  Refuse,
};

enum class UserGesture {
  No,
  Yes,
};

// Where the page asked the address to open: in its own window (or one of its
// frames), or in a new window (a link with a target).
enum class NavigationTarget {
  ThisWindow,
  NewWindow,
};

// Windows stay on the interface's own pages, which alone may use the bridge.
// A web or mail link the user follows opens in the system's browser instead;
// a sandboxed program's display on the loopback address may load (the
// runner's GUI preview frame); anything else (a dropped file, a script's
// redirect elsewhere) is refused.
NavigationVerdict judge_navigation(std::string_view uri, UserGesture gesture, NavigationTarget target);

} // namespace kavri
