/*
 * Maps a requested path to an embedded file and unpacks it for serving. serve_asset runs the whole
 * chain: find_asset picks the entry, decompress restores its bytes, and content_type_for reads the
 * type from the entry's name. Nothing is cached here, so each request decompresses its file again.
 */
#include "platform/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace tessaray::platform {

namespace {
const Asset* exact(const AssetTable& table, std::string_view path) {
  auto it = std::ranges::find(table.entries, path, &Asset::path);
  return it == table.entries.end() ? nullptr : &*it;
}
}  // namespace

// For /settings/?tab=1 the names tried are /settings, /settings.html, /settings/index.html and
// finally /index.html. A missing script or image therefore also gets the index page, and the
// result is null only when the table lacks /index.html.
const Asset* find_asset(const AssetTable& table, std::string_view request_path) {
  std::string path(request_path.substr(0, request_path.find_first_of("?#")));
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
    if (const Asset* a = exact(table, candidate)) return a;
  }
  return exact(table, "/index.html");
}

std::expected<std::string, std::string> decompress(const Asset& asset) {
  std::string out(asset.size, '\0');
  // Passed in as the room available and changed by the decoder to the number of bytes written. A
  // stream longer than asset.size fails in the decoder; a shorter one is caught by the comparison
  // below.
  std::size_t decoded = out.size();
  auto status = BrotliDecoderDecompress(asset.compressed.size(),
                                        reinterpret_cast<const std::uint8_t*>(asset.compressed.data()),
                                        &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size)
    return std::unexpected("decompress asset " + std::string(asset.path) + ": corrupt Brotli stream");
  return out;
}

std::string_view content_type_for(std::string_view path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: /v1.2/readme has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext(path.substr(dot + 1));
  // std::tolower is defined only for unsigned char values and EOF, hence the parameter type.
  std::ranges::transform(ext, ext.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/vnd.microsoft.icon"},
      {"wasm", "application/wasm"},
      {"txt", "text/plain; charset=utf-8"},
  };
  for (auto [e, type] : types)
    if (e == ext) return type;
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  const Asset* asset = find_asset(table, request_path);
  if (!asset) return std::nullopt;
  auto body = decompress(*asset);
  // A corrupt entry gives the same empty result as a missing one; the error text is dropped here.
  if (!body) return std::nullopt;
  // The type comes from the entry found, not from the request, so /settings answered by
  // /index.html is sent as HTML.
  return ServedAsset{std::string(asset->path), std::string(content_type_for(asset->path)), std::move(*body)};
}

}  // namespace tessaray::platform
