#pragma once
// Answers the web view's requests for the page's files from the embedded table.
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "embedded_asset.hpp"

namespace trv::shell {

struct PageResponse {
  int status = 200;
  std::string reason;
  std::string content_type;
  std::string body;
  std::string content_security_policy;
};

class PageServer {
 public:
  explicit PageServer(std::span<const EmbeddedAsset> assets);

  // `host` and `path` of a request under the page's scheme (no query part). Unknown
  // hosts and paths answer 404; every answer carries the content security policy.
  PageResponse serve(std::string_view host, std::string_view path) const;

  std::size_t size() const { return by_path_.size(); }

 private:
  std::unordered_map<std::string_view, const EmbeddedAsset*> by_path_;
  std::string policy_;
};

}  // namespace trv::shell
