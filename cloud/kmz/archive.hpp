// Getting the KML text out of the uploaded bytes: either a zip (KMZ) or the KML itself. Every
// size is checked before memory is spent on it, so a zip bomb costs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "cloud/kmz/kmz.hpp"

namespace tessaray::cloud::kmz {

struct ArchiveLimits {
  std::uint64_t max_file_bytes = kMaxFileBytes;
  std::uint64_t max_unpacked_bytes = kMaxUnpackedBytes;
  std::uint64_t max_entries = 10'000;
  // An entry larger than ratio_floor_bytes may not unpack to more than max_ratio times its
  // packed size (ordinary KML packs 3 to 20 times).
  double max_ratio = 100.0;
  std::uint64_t ratio_floor_bytes = 1'048'576;
};

// The KML document: "doc.kml" at the top of the zip, else the first ".kml" entry, else (when the
// bytes are not a zip) the bytes themselves when they look like XML.
std::expected<std::string, Failure> extract_kml(std::span<const std::byte> bytes,
                                                const ArchiveLimits& limits = {});

}  // namespace tessaray::cloud::kmz
