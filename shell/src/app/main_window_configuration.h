#pragma once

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

} // namespace kavri
