#include "page_policy.hpp"

#include <gtest/gtest.h>

namespace trv::shell {
namespace {

TEST(ContentSecurityPolicy, ListsTheDirectivesInTheirFixedOrder) {
  EXPECT_EQ(content_security_policy(),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob:; connect-src ipc: trevamorix://ipc.localhost; "
            "worker-src 'self' blob:; font-src 'self' data:");
}

TEST(Capability, GrantsOnlyWhatThePageUses) {
  for (const char* granted : {"dialog.open", "dialog.save", "opener.open_url", "opener.open_path", "event.listen",
                              "event.unlisten", "window.destroy", "app.version", "clipboard.write_text"})
    EXPECT_TRUE(platform_command_allowed(granted)) << granted;
  for (const char* refused : {"window.title", "window.set_title", "tray.new", "shell.execute", "command", "",
                              "Dialog.open", "dialog.open "})
    EXPECT_FALSE(platform_command_allowed(refused)) << refused;
}

TEST(OpenerScope, OpensOnlyTheVendorSiteAndSupportMail) {
  const std::pair<const char*, bool> cases[] = {
      {"https://www.halvorstane.com/", true},
      {"https://www.halvorstane.com/other", false},
      {"https://www.halvorstane.com", false},
      {"http://www.halvorstane.com/", false},
      {"mailto:support@halvorstane.com", true},
      {"mailto:support@halvorstane.com?subject=Trevamorix%20support%20request&body=x", true},
      {"mailto:support@halvorstane.com?", true},
      {"mailto:support@halvorstane.comx", false},
      {"mailto:someone@example.com", false},
      {"mailto:support@halvorstane.com,someone@example.com", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(opener_url_allowed(url), allowed) << url;
}

TEST(OpenerScope, OpensOnlyPdfFiles) {
  const std::pair<const char*, bool> cases[] = {
      {"/home/u/plan.pdf", true}, {"/home/u/PLAN.PDF", true},  {"relative/plan.pdf", true},
      {"plan.pdf", true},         {"/home/u/plan.Pdf", false}, {"/home/u/plan.pdf.sh", false},
      {"/usr/bin/xterm", false},  {"/home/u/pdf", false},      {"", false},
  };
  for (const auto& [path, allowed] : cases) EXPECT_EQ(opener_path_allowed(path), allowed) << path;
}

TEST(Navigation, StaysOnThePagesOwnOrigin) {
  EXPECT_TRUE(navigation_allowed("trevamorix://localhost/index.html"));
  EXPECT_TRUE(navigation_allowed("trevamorix://localhost/index.html#x"));
  EXPECT_FALSE(navigation_allowed("trevamorix://localhost.evil/index.html"));
  EXPECT_FALSE(navigation_allowed("trevamorix://other/index.html"));
  EXPECT_FALSE(navigation_allowed("https://www.halvorstane.com/"));
  EXPECT_FALSE(navigation_allowed("file:///etc/passwd"));
  EXPECT_FALSE(navigation_allowed("about:blank"));
}

}  // namespace
}  // namespace trv::shell
