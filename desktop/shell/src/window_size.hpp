#pragma once
// The size window "main" opens at.
#include <optional>

namespace trv::shell {

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The configured size, cut down to the monitor's work area where that is smaller, so a
// small screen without a window manager to shrink the window still shows all of it. The
// minimum size stays the floor: below it the page cannot lay itself out.
WindowSize initial_window_size(std::optional<WindowSize> work_area);

}  // namespace trv::shell
