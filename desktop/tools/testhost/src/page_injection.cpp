/*
 * Rewrites what the loopback host serves: adds the two host scripts to documents, extends a
 * policy's connect-src with the socket origin, and maps fixture request paths to files under their
 * root.
 */
#include "page_injection.hpp"

#include <algorithm>
#include <cctype>

namespace trv::testhost {

std::string inject_host_scripts(std::string_view html) {
  std::string scripts = "<script src=\"" + std::string(kTransportPath) + "\"></script><script src=\"" +
                        std::string(kBridgePath) + "\"></script>";
  std::string lower(html);
  // The lowercased copy only finds the head tag regardless of case, as in "<HEAD lang=x>"; tolower
  // works byte for byte, so its offsets match html.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::size_t head = lower.find("<head");
  std::size_t insert_at = 0;
  if (head != std::string::npos) {
    // Scripts go after the first '>' following "<head"; without a head tag or its '>', they go at
    // position 0.
    std::size_t end = lower.find('>', head);
    if (end != std::string::npos) insert_at = end + 1;
  }
  std::string out(html.substr(0, insert_at));
  out += scripts;
  out.append(html.substr(insert_at));
  return out;
}

std::string policy_with_socket(std::string_view policy, std::string_view socket_origin) {
  std::string out;
  bool added = false;
  while (!policy.empty()) {
    std::size_t end = policy.find("; ");
    std::string_view directive = policy.substr(0, end);
    policy = end == std::string_view::npos ? std::string_view() : policy.substr(end + 2);
    if (!out.empty()) out += "; ";
    out.append(directive);
    if (directive.starts_with("connect-src ") || directive == "connect-src") {
      out += ' ';
      out.append(socket_origin);
      added = true;
    }
  }
  if (!added) {
    if (!out.empty()) out += "; ";
    out += "connect-src ";
    out.append(socket_origin);
  }
  return out;
}

std::optional<std::filesystem::path> fixture_file(const std::filesystem::path& root, std::string_view relative) {
  if (relative.empty() || relative.back() == '/' || relative.find('\\') != std::string_view::npos ||
      relative.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::filesystem::path path = root;
  while (!relative.empty()) {
    std::size_t slash = relative.find('/');
    std::string_view segment = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    // A leading dot refuses ".", ".." and hidden names alike; empty segments from "//" or a
    // leading '/' are refused too. "css/site.css" maps to root/css/site.css, while "a/../b" gives
    // none.
    if (segment.empty() || segment.front() == '.') return std::nullopt;
    path /= std::string(segment);
  }
  return path;
}

}  // namespace trv::testhost
