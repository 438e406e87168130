// The site as read from the placemarks: polygons classified as plot boundaries, obstacles and
// water bodies, and lines; each projected to metres (UTM zone of the site's centre) so that areas
// and distances are true; obstacles, water bodies and lines assigned to their boundaries.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cloud/geo/geos.hpp"
#include "cloud/geo/utm.hpp"
#include "cloud/kmz/kml_reader.hpp"

namespace tessaray::cloud::kmz {

enum class Kind { Boundary, Obstacle, Water };
const char* kind_name(Kind k);  // "boundary", "obstacle", "water"

// Tolerances of the site rules, in metres and square metres.
struct SiteRules {
  double zero_area_m2 = 1.0;      // a boundary enclosing less is "zero area"
  double min_mean_width_m = 0.5;  // ... and so is one thinner than this on average (2 A / P)
  double overlap_m2 = 1.0;        // boundaries sharing less are not "overlapping"
  double contained_share = 0.99;  // an unlabelled polygon this much inside a boundary, and smaller
                                  // than it by as much, is an obstacle of it
  double reach_m = 100.0;         // an obstacle, water body or line outside every boundary joins
                                  // the nearest boundary within this distance
};

struct Shape {
  Kind kind = Kind::Boundary;
  std::string name;  // for boundaries unique in the site; for others a label for messages
  geo::Ring lonlat;  // as written
  std::size_t distinct_vertices = 0;
  geo::Geom metric;  // the polygon in metres; null when degenerate (fewer than 3 distinct corners)
  geo::Geom usable;  // a valid form of `metric` (repaired when it crosses itself); or, for a
                     // degenerate shape, its points or line (null when it has none)
  bool valid = false;
  std::string invalid_reason;
  geo::XY invalid_at;  // lon/lat of the first problem found
  double area_m2 = 0;  // of `usable`
  double perimeter_m = 0;
  std::vector<std::size_t> owners;  // boundaries it belongs to (obstacles and water bodies)
};

struct Line {
  geo::Ring lonlat;
  geo::Geom metric;  // null when it has no points
  std::vector<std::size_t> owners;
};

struct Site {
  // Declared first so that it is destroyed last: every Geom above belongs to it.
  std::unique_ptr<geo::Geos> geos = std::make_unique<geo::Geos>();
  std::unique_ptr<geo::UtmProjection> utm;  // null when the file has no coordinates at all
  std::vector<Shape> boundaries;            // in document order
  std::vector<Shape> obstacles;             // holes of boundaries first, then in document order
  std::vector<Shape> waters;
  std::vector<Line> lines;
};

Site build_site(const std::vector<KmlPlacemark>& placemarks, const SiteRules& rules = {});

}  // namespace tessaray::cloud::kmz
