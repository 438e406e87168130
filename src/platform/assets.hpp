// The embedded asset table: the front end's files, Brotli-compressed into the executable at build
// time, and the rule that maps a requested path to one of them.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaray::platform {

struct Asset {
  std::string_view path;        // "/index.html", "/assets/index-….js", …
  std::string_view compressed;  // Brotli stream
  std::size_t size = 0;         // size after decompression
};

struct AssetTable {
  std::span<const Asset> entries;
  std::string_view script_hash;  // 'sha256-<base64>' of the entry script, or empty
};

// The table generated from the front-end build (defined by the generated source).
const AssetTable& embedded_assets();

// The lookup rule: the path, then path + ".html", then path + "/index.html", then "/index.html".
// The query and fragment are ignored. Only names in the table can ever be answered.
const Asset* find_asset(const AssetTable& table, std::string_view request_path);

std::expected<std::string, std::string> decompress(const Asset& asset);

// The usual content type for a file name's extension.
std::string_view content_type_for(std::string_view path);

struct ServedAsset {
  std::string path;
  std::string content_type;
  std::string body;
};
// Lookup, decompression and content type in one step; nullopt when the table has no page at all.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

}  // namespace tessaray::platform
