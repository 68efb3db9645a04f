#include "env_fixup.hpp"

#include <gtest/gtest.h>

#include <map>

namespace trv::shell {
namespace {

EnvLookup table(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

struct FixupCase {
  const char* what;
  std::map<std::string, std::string> env;
  bool nvidia;
  bool expected;
};

TEST(EnvironmentFixup, DecidesByTheSessionTheDriverAndAnEarlierChoice) {
  const FixupCase cases[] = {
      {"x11 session with the driver", {{"XDG_SESSION_TYPE", "x11"}}, true, true},
      {"x11 session without the driver", {{"XDG_SESSION_TYPE", "x11"}}, false, false},
      {"upper-case X11 is not x11", {{"XDG_SESSION_TYPE", "X11"}, {"DISPLAY", ":0"}}, true, false},
      {"trailing blank is not x11", {{"XDG_SESSION_TYPE", "x11 "}}, true, false},
      {"wayland with DISPLAY set", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, true, false},
      {"session type wins over WAYLAND_DISPLAY", {{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "w"}}, true, true},
      {"empty session type is set and not x11", {{"XDG_SESSION_TYPE", ""}, {"DISPLAY", ":0"}}, true, false},
      {"no session type, empty DISPLAY", {{"DISPLAY", ""}}, true, true},
      {"no session type, DISPLAY and empty WAYLAND_DISPLAY", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", ""}}, true, false},
      {"no session type, no DISPLAY", {}, true, false},
      {"already set to 0 stays", {{"XDG_SESSION_TYPE", "x11"}, {kCompositingVariable, "0"}}, true, false},
      {"already set to empty stays", {{"XDG_SESSION_TYPE", "x11"}, {kCompositingVariable, ""}}, true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(needs_compositing_fixup(table(c.env), c.nvidia), c.expected) << c.what;
}

}  // namespace
}  // namespace trv::shell
