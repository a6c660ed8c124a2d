#pragma once

#include "support/result.h"

#include <string>
#include <string_view>

namespace kavri {

enum class Resizable {
  No,
  Yes,
};

enum class TakeFocus {
  No,
  Yes,
};

// Whether the web view may draw through the GPU compositor.
enum class GraphicsAcceleration {
  WhenAvailable,
  Never,
};

struct WindowRequest {
  std::string label{};
  std::string title{};
  // An address of the embedded interface, already checked and made absolute.
  std::string url{};
  int width{0};
  int height{0};
  Resizable resizable{Resizable::Yes};
  TakeFocus focus{TakeFocus::Yes};
  GraphicsAcceleration acceleration{GraphicsAcceleration::WhenAvailable};
};

// The window services that page commands and the shell's hooks use. All of
// them run on the event-loop thread except post_bring_forward.
class WindowPlatform {
public:
  virtual ~WindowPlatform() = default;
  virtual bool has_window(std::string_view label) const = 0;
  virtual Outcome create_window(const WindowRequest& request) = 0;
  // As if the user closed it: a page that asked for close requests hears of it first.
  virtual Outcome close_window(std::string_view label) = 0;
  // Gone at once, without a close request.
  virtual Outcome destroy_window(std::string_view label) = 0;
  virtual Outcome set_window_title(std::string_view label, std::string_view title) = 0;
  // From now on the user's close request is handed to the page instead of closing the window.
  virtual Outcome intercept_close_requests(std::string_view label) = 0;
  // Show, un-minimise and focus; each request goes through the event loop and
  // its failure is ignored. Safe to call from any thread.
  virtual void post_bring_forward(std::string_view label) = 0;
};

} // namespace kavri
