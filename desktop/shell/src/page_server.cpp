/*
 * Serves the page's files from the embedded table. The constructor indexes the assets by path and
 * builds the policy text once. serve looks up a request, Brotli-decompresses the asset into the
 * body, and turns misses into 404 and decode failures into 500.
 */
#include "page_server.hpp"

#include <brotli/decode.h>

#include "app_identity.hpp"
#include "page_policy.hpp"

namespace trv::shell {

PageServer::PageServer(std::span<const EmbeddedAsset> assets) : policy_(content_security_policy()) {
  // The keys are string_views into the assets' own path text and the values point into the span,
  // so the assets must outlive the server; a duplicate path keeps its first entry, since emplace
  // does not overwrite.
  for (const EmbeddedAsset& asset : assets) by_path_.emplace(asset.path, &asset);
}

PageResponse PageServer::serve(std::string_view host, std::string_view path) const {
  PageResponse response;
  response.content_security_policy = policy_;
  // Any host other than the page host is not found, whatever the path.
  auto found = host == kPageHost ? by_path_.find(path) : by_path_.end();
  if (found == by_path_.end()) {
    response.status = 404;
    response.reason = "Not Found";
    response.content_type = "text/plain";
    return response;
  }
  const EmbeddedAsset& asset = *found->second;
  response.body.resize(asset.size);
  std::size_t decoded = asset.size;
  BrotliDecoderResult result = BrotliDecoderDecompress(
      asset.compressed_size, asset.compressed, &decoded, reinterpret_cast<std::uint8_t*>(response.body.data()));
  // The body is sized in advance to the asset's recorded size; a decoder failure, or a decoded
  // length that differs from that size, is answered 500 with an empty body.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    response.status = 500;
    response.reason = "Internal Server Error";
    response.content_type = "text/plain";
    response.body.clear();
    return response;
  }
  response.status = 200;
  response.reason = "OK";
  response.content_type = std::string(asset.content_type);
  return response;
}

}  // namespace trv::shell
