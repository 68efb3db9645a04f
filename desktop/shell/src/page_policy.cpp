#include "page_policy.hpp"

#include <array>
#include <utility>

#include "app_identity.hpp"

namespace trv::shell {

std::string content_security_policy() {
  // The command channel is the web view's script-message handler, which needs no
  // network origin; "ipc:" and the ipc host under the page's own scheme stand for it.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kDirectives{{
      {"default-src", "'self'"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"img-src", "'self' data: blob:"},
      {"connect-src", "ipc: trevamorix://ipc.localhost"},
      {"worker-src", "'self' blob:"},
      {"font-src", "'self' data:"},
  }};
  std::string policy;
  for (const auto& [directive, sources] : kDirectives) {
    if (!policy.empty()) policy += "; ";
    policy.append(directive);
    policy += ' ';
    policy.append(sources);
  }
  return policy;
}

bool platform_command_allowed(std::string_view command) {
  // Only what the page uses: dialogs, the opener, the close request and file drops
  // (events), closing the window, the version and writing to the clipboard.
  static constexpr std::array<std::string_view, 9> kGranted{
      "dialog.open",    "dialog.save",    "opener.open_url", "opener.open_path",     "event.listen",
      "event.unlisten", "window.destroy", "app.version",     "clipboard.write_text",
  };
  for (std::string_view granted : kGranted)
    if (granted == command) return true;
  return false;
}

bool opener_url_allowed(std::string_view url) {
  if (url == kVendorWebsite) return true;
  std::string mail = "mailto:" + std::string(kSupportEmail);
  if (url == mail) return true;
  return url.size() > mail.size() && url.substr(0, mail.size()) == mail && url[mail.size()] == '?';
}

bool opener_path_allowed(std::string_view path) {
  // "**/*.pdf" and "**/*.PDF": any folder, a file name ending in either spelling.
  return path.ends_with(".pdf") || path.ends_with(".PDF");
}

}  // namespace trv::shell

namespace trv::shell {

bool navigation_allowed(std::string_view uri) {
  std::string prefix = std::string(kPageOrigin) + "/";
  return uri.starts_with(prefix);
}

}  // namespace trv::shell
