/*
 * Checks how a request path is matched to a table of brotli-packed assets and how the match is
 * answered. Fixture compresses five small bodies and builds the table from them, so the lookup
 * tests start from the same entries. One test compares the entry chosen, another the unpacked body
 * and its content type, and the last the step from extension to type on its own.
 */
#include "platform/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace tessaray::platform;

namespace {

std::string brotli(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  // Going in, size is the capacity of out; on return it is the number of bytes written. The resize
  // below cuts the unused tail, which would otherwise become part of the packed asset.
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                        reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

struct Fixture {
  std::array<std::string, 5> packed{brotli("<html>root</html>"), brotli("console.log(1)"),
                                    brotli("<html>about</html>"), brotli("<html>docs</html>"),
                                    brotli("{\"version\":8}")};
  // Members are initialised in declaration order, so packed must stay above entries, and entries
  // above table. The number is the length before compression, 14 for console.log(1), and has to
  // change with the text.
  std::array<Asset, 5> entries{Asset{"/index.html", packed[0], 17},
                               Asset{"/assets/index-X.js", packed[1], 14},
                               Asset{"/about.html", packed[2], 18}, Asset{"/docs/index.html", packed[3], 17},
                               Asset{"/map-styles/pv-light.json", packed[4], 13}};
  AssetTable table{entries, "'sha256-x'"};
};

}  // namespace

TEST(AssetLookup, FollowsTheFallbackOrderAndNeverLeavesTheTable) {
  Fixture f;
  const std::pair<const char*, const char*> cases[] = {
      {"/assets/index-X.js", "/assets/index-X.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/projects/42", "/index.html"},  // deep link
      {"/map-styles/pv-light.json?x=1#y", "/map-styles/pv-light.json"},
      {"/../../etc/passwd", "/index.html"},  // only names in the table are answered
      {"/assets/../about.html", "/index.html"},
      {"/ASSETS/INDEX-X.JS", "/index.html"},
  };
  for (auto [request, expected] : cases) {
    const Asset* a = find_asset(f.table, request);
    ASSERT_NE(a, nullptr) << request;
    EXPECT_EQ(a->path, expected) << request;
  }
}

TEST(AssetLookup, ServesDecompressedBytesWithTheirContentType) {
  Fixture f;
  // The type follows the entry found, not the request: /projects/42 has no extension, yet it is
  // answered as HTML.
  auto page = serve_asset(f.table, "/projects/42");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "<html>root</html>");
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
  auto style = serve_asset(f.table, "/map-styles/pv-light.json");
  ASSERT_TRUE(style);
  EXPECT_EQ(style->body, "{\"version\":8}");
  EXPECT_EQ(style->content_type, "application/json");

  // A table without a page answers nothing rather than something else.
  AssetTable empty{{}, ""};
  EXPECT_FALSE(serve_asset(empty, "/index.html"));
  // A damaged entry is an error, not garbage.
  Asset broken{"/index.html", "not brotli", 10};
  EXPECT_FALSE(decompress(broken));
}

TEST(AssetLookup, ContentTypes) {
  // The extension is matched without regard to case (.SVG), unlike the names in the table. The dot
  // in /dir.d/file belongs to a folder, so that path counts as having no extension.
  const std::pair<const char*, const char*> cases[] = {
      {"/a.js", "text/javascript; charset=utf-8"},
      {"/a.css", "text/css; charset=utf-8"},
      {"/f/Geist.woff2", "font/woff2"},
      {"/x.SVG", "image/svg+xml"},
      {"/noext", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  for (auto [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}
