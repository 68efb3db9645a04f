#pragma once
// The fixed identity of the desktop program and of its one window.
#include <string_view>

namespace trv::shell {

inline constexpr std::string_view kProductName = "Trevamorix";
inline constexpr std::string_view kVersion = "0.1.0";
// Also the name of the data directory and of the start-up error log's directory.
inline constexpr std::string_view kAppId = "com.halvorstane.trevamorix.desktop";

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "Trevamorix by Halvorstane";
inline constexpr int kMainWindowWidth = 1440;
inline constexpr int kMainWindowHeight = 940;
inline constexpr int kMainWindowMinWidth = 1024;
inline constexpr int kMainWindowMinHeight = 680;

// The page is served from memory under this scheme and host; "index.html" is its entry.
inline constexpr std::string_view kPageScheme = "trevamorix";
inline constexpr std::string_view kPageHost = "localhost";
inline constexpr std::string_view kPageOrigin = "trevamorix://localhost";
inline constexpr std::string_view kPageEntry = "trevamorix://localhost/index.html";

// The only addresses the opener may hand to the desktop.
inline constexpr std::string_view kVendorWebsite = "https://www.halvorstane.com/";
inline constexpr std::string_view kSupportEmail = "support@halvorstane.com";

}  // namespace trv::shell
