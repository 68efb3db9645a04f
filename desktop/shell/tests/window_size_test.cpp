#include "window_size.hpp"

#include <gtest/gtest.h>

namespace trv::shell {
namespace {

TEST(InitialWindowSize, FitsTheWorkAreaWithinTheConfiguredAndMinimumSizes) {
  struct Case {
    std::optional<WindowSize> work_area;
    WindowSize expected;
  };
  const Case cases[] = {
      {std::nullopt, {1440, 940}},
      {WindowSize{1920, 1080}, {1440, 940}},
      {WindowSize{1440, 940}, {1440, 940}},
      {WindowSize{1280, 800}, {1280, 800}},
      {WindowSize{1366, 738}, {1366, 738}},
      {WindowSize{2560, 900}, {1440, 900}},
      {WindowSize{800, 600}, {1024, 680}},
      {WindowSize{0, 0}, {1440, 940}},
  };
  for (const Case& c : cases) {
    WindowSize size = initial_window_size(c.work_area);
    EXPECT_EQ(size, c.expected) << (c.work_area ? c.work_area->width : -1) << "x"
                                << (c.work_area ? c.work_area->height : -1);
  }
}

}  // namespace
}  // namespace trv::shell
