#pragma once
// One file of the page as the build embeds it: Brotli-compressed bytes plus what is
// needed to serve it. The table itself is generated at build time.
#include <cstddef>
#include <span>
#include <string_view>

namespace trv::shell {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-<hash>.js", ...
  std::string_view content_type;
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t size;  // after decompression
};

// The generated table of the page's built files.
std::span<const EmbeddedAsset> page_assets();

// Content type by file name extension (also used by the generator).
std::string_view content_type_for(std::string_view path);

// The script every host injects into the page before its own scripts run (generated
// from bridge/host_bridge.js): it defines window.__TREVAMORIX__.
std::string_view host_bridge_script();

}  // namespace trv::shell
