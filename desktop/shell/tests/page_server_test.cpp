#include "page_server.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "page_policy.hpp"

namespace trv::shell {
namespace {

std::string compress(const std::string& text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(PageServer, AnswersKnownPathsDecompressedWithTypeAndPolicy) {
  std::string html = "<!doctype html><p>hi</p>";
  std::string script(100000, 'x');
  std::string empty;
  std::string packed_html = compress(html), packed_script = compress(script), packed_empty = compress(empty);
  auto bytes = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  const EmbeddedAsset assets[] = {
      {"/index.html", "text/html", bytes(packed_html), packed_html.size(), html.size()},
      {"/assets/index-abc.js", "text/javascript", bytes(packed_script), packed_script.size(), script.size()},
      {"/empty.txt", "text/plain", bytes(packed_empty), packed_empty.size(), 0},
      {"/broken.css", "text/css", bytes(packed_html), packed_html.size(), html.size() + 1},
  };
  PageServer server(assets);

  PageResponse index = server.serve("localhost", "/index.html");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.content_type, "text/html");
  EXPECT_EQ(index.body, html);
  EXPECT_EQ(index.content_security_policy, content_security_policy());
  EXPECT_EQ(server.serve("localhost", "/assets/index-abc.js").body, script);
  EXPECT_EQ(server.serve("localhost", "/empty.txt").status, 200);

  for (auto [host, path] : {std::pair{"localhost", "/missing.js"}, {"localhost", "/"}, {"localhost", "/INDEX.HTML"},
                            {"other", "/index.html"}, {"", "/index.html"}}) {
    PageResponse missing = server.serve(host, path);
    EXPECT_EQ(missing.status, 404) << host << path;
    EXPECT_TRUE(missing.body.empty());
    EXPECT_EQ(missing.content_security_policy, content_security_policy());
  }
  EXPECT_EQ(server.serve("localhost", "/broken.css").status, 500);
}

TEST(EmbeddedPage, HoldsTheBuiltEntryDocumentAndItsScripts) {
  PageServer server(page_assets());
  PageResponse index = server.serve("localhost", "/index.html");
  ASSERT_EQ(index.status, 200);
  EXPECT_NE(index.body.find("<div id=\"root\">"), std::string::npos);
  std::size_t scripts = 0;
  for (const EmbeddedAsset& asset : page_assets()) {
    ASSERT_EQ(server.serve("localhost", asset.path).body.size(), asset.size) << asset.path;
    if (asset.path.starts_with("/assets/") && asset.path.ends_with(".js")) {
      EXPECT_EQ(asset.content_type, "text/javascript");
      // The entry document names each main script by its served path.
      if (index.body.find(asset.path) != std::string::npos) ++scripts;
    }
  }
  EXPECT_GE(scripts, 1u);
}

TEST(ContentType, FollowsTheExtension) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html");
  EXPECT_EQ(content_type_for("/assets/a.worker-x.js"), "text/javascript");
  EXPECT_EQ(content_type_for("/assets/index-w5XRZdWa.css"), "text/css");
  EXPECT_EQ(content_type_for("/icons/a.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/fonts/a.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/a.d/noextension"), "application/octet-stream");
}

}  // namespace
}  // namespace trv::shell
