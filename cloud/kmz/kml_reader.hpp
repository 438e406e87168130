// Reading the placemarks of a KML document: their names, the names of the folders around them,
// and their polygons and lines, in document order. Nothing is classified here.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/geo/geos.hpp"
#include "cloud/kmz/kmz.hpp"

namespace tessaray::cloud::kmz {

struct KmlPolygon {
  geo::Ring outer;  // as written, lon/lat degrees; empty when the polygon has no outer ring
  std::vector<geo::Ring> holes;
};

struct KmlPlacemark {
  std::string name;                  // trimmed; may be empty
  std::vector<std::string> folders;  // names of the enclosing folders, innermost first
  std::vector<KmlPolygon> polygons;  // Polygon geometries, also from MultiGeometry at any depth
  std::vector<geo::Ring> lines;      // LineString and LinearRing geometries
};

struct KmlLimits {
  std::size_t max_elements = 2'000'000;  // bounds the memory of the parsed tree
};

// Parses `text` in place (it is modified and must not be used afterwards). Refuses (as
// "INVALID_KMZ") malformed XML, documents that declare entities, a root that is not <kml>,
// and coordinates that are not numbers or lie outside -180..180 / -90..90.
std::expected<std::vector<KmlPlacemark>, Failure> read_placemarks(std::string& text,
                                                                  const KmlLimits& limits = {});

// One <coordinates> text: tuples "lon,lat[,alt]" separated by white space (white space after a
// comma is tolerated). nullopt when a tuple is not numeric.
std::optional<geo::Ring> parse_coordinates(std::string_view text);

}  // namespace tessaray::cloud::kmz
