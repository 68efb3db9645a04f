/*
 * Tests the helpers that prepare fixture pages for the test host. inject_host_scripts puts the
 * transport and bridge script tags right after the head opening tag, which is matched whatever its
 * case, or at the very start when there is no head. policy_with_socket appends the host's
 * websocket address to a content security policy's connect-src, and adds that directive when it is
 * absent. fixture_file maps a relative name under a root folder and refuses names that could leave
 * it or that are irregular.
 */
#include "page_injection.hpp"

#include <gtest/gtest.h>

namespace trv::testhost {
namespace {

constexpr std::string_view kScripts =
    R"(<script src="/__host/transport.js"></script><script src="/__host/bridge.js"></script>)";

TEST(PageInjection, HostScriptsComeFirstInTheHead) {
  struct Case {
    std::string_view html;
    std::string expected;
  };
  const Case cases[] = {
      {R"(<!doctype html><html lang="en"><HEAD><meta charset="UTF-8"><script type="module" src="/a.js"></script>)",
       std::string(R"(<!doctype html><html lang="en"><HEAD>)") + std::string(kScripts) +
           R"(<meta charset="UTF-8"><script type="module" src="/a.js"></script>)"},
      {"<p>no head</p>", std::string(kScripts) + "<p>no head</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(inject_host_scripts(c.html), c.expected) << c.html;
}

TEST(PageInjection, PolicyLetsThePageReachOnlyItsHostsSocket) {
  EXPECT_EQ(policy_with_socket("default-src 'self'; connect-src ipc: trevamorix://ipc.localhost; font-src 'self'",
                               "ws://127.0.0.1:4000"),
            "default-src 'self'; connect-src ipc: trevamorix://ipc.localhost ws://127.0.0.1:4000; font-src 'self'");
  EXPECT_EQ(policy_with_socket("default-src 'self'", "ws://127.0.0.1:4000"),
            "default-src 'self'; connect-src ws://127.0.0.1:4000");
}

TEST(PageInjection, FixtureNamesCannotLeaveTheirFolder) {
  const std::filesystem::path root = "/fixtures";
  EXPECT_EQ(fixture_file(root, "widgets.html"), root / "widgets.html");
  EXPECT_EQ(fixture_file(root, "assets/a-1.js"), root / "assets" / "a-1.js");
  // Each refused name breaks one rule: it is empty, has a parent step, has a dot segment, starts
  // with a dot, has an empty segment, has a trailing slash, or uses backslashes. Each one yields
  // no path.
  for (std::string_view bad : {"", "../secret", "assets/../../x", "./a", ".hidden", "a//b", "a/", "a\\..\\b"})
    EXPECT_FALSE(fixture_file(root, bad).has_value()) << bad;
}

}  // namespace
}  // namespace trv::testhost
