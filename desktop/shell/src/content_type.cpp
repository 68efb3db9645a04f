/*
 * Maps a file path to a content type by the extension of its last path segment, using a fixed
 * table of sixteen extensions and falling back to a generic binary type.
 */
#include <array>
#include <utility>

#include "embedded_asset.hpp"

namespace trv::shell {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  // Only the text after the last slash is searched, so a dot in a directory name is ignored:
  // "/v1.2/readme" has no extension.
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The last dot wins: "/assets/app.min.js" yields ".js" and so "text/javascript"; a leading dot
  // counts, so "/.html" yields ".html".
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string_view extension = name.substr(dot);
    // The comparison is exact and case-sensitive, so ".PNG" finds nothing and gets the fallback.
    for (const auto& [known, type] : kTypes)
      if (known == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace trv::shell
