#pragma once

#include "assets/page_origin.h"
#include "platform/window_platform.h"
#include "support/identity.h"

namespace kavri {

struct LogicalSize {
  int width;
  int height;
};

struct Colour {
  double red;
  double green;
  double blue;
};

// The main window: 1560 × 980, never below 1200 × 760, maximized and hidden
// when created, on the page's dark background (#191A1D) so no white flash shows.
inline constexpr LogicalSize main_window_size{1560, 980};
inline constexpr LogicalSize main_window_minimum_size{1200, 760};
inline constexpr Colour main_window_background{0x19 / 255.0, 0x1A / 255.0, 0x1D / 255.0};

// The main window draws its page with the CPU: through the GPU compositor each
// layer also keeps tiles and textures in the web process, and on a machine
// without a graphics card a software renderer does the GPU's work in that
// process too; about 100 MB for a page of text, lists and buttons that nothing
// there speeds up. Runner windows keep the compositor, since the HTML they
// preview may animate or draw in 3D.
inline WindowRequest main_window_request() {
  WindowRequest request;
  request.label = identity::main_window_label;
  request.title = identity::product_name;
  request.url = main_page_address;
  request.width = main_window_size.width;
  request.height = main_window_size.height;
  request.acceleration = GraphicsAcceleration::Never;
  return request;
}

} // namespace kavri
