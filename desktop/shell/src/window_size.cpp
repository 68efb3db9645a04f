#include "window_size.hpp"

#include <algorithm>

#include "app_identity.hpp"

namespace trv::shell {

WindowSize initial_window_size(std::optional<WindowSize> work_area) {
  WindowSize size{kMainWindowWidth, kMainWindowHeight};
  if (!work_area || work_area->width <= 0 || work_area->height <= 0) return size;
  size.width = std::max(kMainWindowMinWidth, std::min(size.width, work_area->width));
  size.height = std::max(kMainWindowMinHeight, std::min(size.height, work_area->height));
  return size;
}

}  // namespace trv::shell
