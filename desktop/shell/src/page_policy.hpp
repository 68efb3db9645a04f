#pragma once
// What the page may load and call: its content security policy and the capability of
// window "main" (the platform commands it may use and the opener's scopes).
#include <string>
#include <string_view>

namespace trv::shell {

// The policy sent with every served file, directives in their fixed order.
std::string content_security_policy();

// Platform commands the page is granted; the program's own commands are routed to the
// application core and are not listed here.
bool platform_command_allowed(std::string_view command);

// The opener's scopes: the vendor's web site exactly, a mail link to the support
// address with or without a query part; PDF files in any folder.
bool opener_url_allowed(std::string_view url);
bool opener_path_allowed(std::string_view path);

}  // namespace trv::shell

namespace trv::shell {
// The web view may only show the page's own documents.
bool navigation_allowed(std::string_view uri);
}  // namespace trv::shell
