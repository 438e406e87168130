// The site-file reader of the local cloud: takes the bytes of an uploaded KMZ (a zip holding
// `doc.kml` or another `.kml`) or of a bare KML document, reads its plot boundaries, obstacles,
// water bodies and line obstructions, checks them, and answers the parsed site.
//
// How polygons and lines are classified and assigned to their boundaries is written down in
// testdata/README.md ("Site files").
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "cloud/geo/geos.hpp"

namespace tessaray::cloud::kmz {

// Why a file was refused. The parse-kmz route puts these three members into the strict error
// envelope unchanged: `error.code` = code, `error.message` = message, `error.details` = details.
//
// code "INVALID_KMZ" (answered with status 400): the bytes are not a readable KMZ or KML.
//   details = {"reason": <short machine text>}, one of "too_large", "not_kmz_or_kml",
//   "unreadable_zip", "too_many_entries", "no_kml", "encrypted", "unpacked_too_large",
//   "compression_ratio", "malformed_xml", "entity_declarations", "not_kml", "too_many_elements",
//   "bad_coordinates", "unreadable_geometry" (the geometry library failed on the shapes).
//
// code "KMZ_VALIDATION_FAILED" (status 422): the file was read but its site breaks the rules.
//   details = {"failures": [ {"code", "message", "details"}, ... ]}, one entry per kind of finding,
//   in this order:
//     "EMPTY_KMZ"                  details {"obstacles", "water_bodies", "line_obstructions"}
//                                           (how many of each were found; no boundary was)
//     "DEGENERATE_POLYGON"         details {"degenerate_boundaries": [{"boundary", "kind",
//                                           "distinct_vertex_count"}]}
//     "SELF_INTERSECTING_POLYGON"  details {"self_intersecting_boundaries": [{"boundary", "kind",
//                                           "reason", "location": [lon, lat]}]}
//     "ZERO_AREA_BOUNDARY"         details {"zero_area_boundaries": [{"boundary", "area_m2"}]}
//     "OVERLAPPING_BOUNDARIES"     details {"pairs": [{"a", "b", "overlap_m2", "overlap_pct_of_a",
//                                           "overlap_pct_of_b"}]}
//   `kind` is "boundary", "obstacle" or "water"; areas are square metres, percentages 0..100.
//   Each list names at most 1,000 shapes; the message gives the full count.
struct Failure {
  std::string code;        // "INVALID_KMZ" or "KMZ_VALIDATION_FAILED"
  std::string message;     // human-readable
  nlohmann::json details;  // as above
};

// Limits of what is read (bytes).
inline constexpr std::uint64_t kMaxFileBytes = 52'428'800;       // the upload limit (50 MB)
inline constexpr std::uint64_t kMaxUnpackedBytes = 104'857'600;  // the KML once unzipped (100 MB)

// Reads a KMZ (zip) or bare KML and validates it; answers the ParsedKmz record (snake_case
// members, as the wire format says) or a Failure.
std::expected<nlohmann::json, Failure> parse_and_validate(std::span<const std::byte> bytes);

// ---- typed form of the same record, for the layout engine -------------------------------------
// Points are WGS 84 degrees with x = longitude and y = latitude.

struct ParsedBoundary {
  std::string name;                          // unique within the site
  geo::Ring coords;                          // the plot outline, as drawn (closed or open)
  std::vector<geo::Ring> obstacles;          // areas to keep free inside or next to the plot
  std::vector<geo::Ring> water_obstacles;    // water bodies
  std::vector<geo::Ring> line_obstructions;  // polylines (power lines, pipelines, ...)
};

struct ParsedKmz {
  std::vector<ParsedBoundary> boundaries;
  double centroid_lat = 0;
  double centroid_lon = 0;
};

// The same work as parse_and_validate, answering the typed record.
std::expected<ParsedKmz, Failure> read_site(std::span<const std::byte> bytes);

// The wire form: {"boundaries": [{"name", "coords", "obstacles", "water_obstacles",
// "line_obstructions"}], "centroid_lat", "centroid_lon"}, points as [lon, lat].
nlohmann::json to_json(const ParsedKmz& site);
// Reads the wire form back (for example a project's stored `parsedKmz`); the error names the
// first member that does not fit.
std::expected<ParsedKmz, std::string> from_json(const nlohmann::json& record);

}  // namespace tessaray::cloud::kmz
