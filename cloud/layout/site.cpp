/*
 * Turns a boundary record in degrees into geometry in projected metres, in two steps that each
 * return either a value or an error text. read_plot checks the record and stops at the first fault
 * it finds. build_site then projects each ring with the same projection and axis swap, so that all
 * shapes share one frame, and subtracts the buffered features from the land. It does not check
 * coordinates again, so its PlotInput should come from read_plot.
 */
#include "cloud/layout/site.hpp"

#include <fmt/format.h>

#include <cmath>

namespace tessaray::cloud::layout {
namespace {

using nlohmann::json;

// Reads one list of [longitude, latitude] pairs. A point equal to the one before it is dropped,
// and a closing point is kept but not counted: A, A, B, C, A becomes A, B, C, A with three
// distinct points.
std::expected<geo::Ring, std::string> read_points(const json& j, const std::string& what,
                                                  std::size_t min_points) {
  if (!j.is_array()) return std::unexpected(what + " is not a list of points");
  geo::Ring ring;
  ring.reserve(j.size());
  for (const json& p : j) {
    if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
      return std::unexpected(what + " holds a point that is not [longitude, latitude]");
    const double lon = p[0].get<double>(), lat = p[1].get<double>();
    // The finite test is needed because NaN compares false with both limits and would pass them.
    if (!std::isfinite(lon) || !std::isfinite(lat) || std::abs(lon) > 180 || std::abs(lat) > 90)
      return std::unexpected(what + " holds a point outside longitude -180..180, latitude -90..90");
    if (ring.empty() || !(ring.back() == geo::XY{lon, lat})) ring.push_back({lon, lat});
  }
  std::size_t distinct = ring.size();
  if (distinct > 1 && ring.front() == ring.back()) --distinct;
  if (distinct < min_points)
    return std::unexpected(fmt::format("{} has fewer than {} distinct points", what, min_points));
  return ring;
}

// Reads an optional list of rings or lines. A missing or null member gives an empty list, while
// one bad entry fails the whole read; entries are numbered from 1 in the error text.
std::expected<std::vector<geo::Ring>, std::string> read_list(const json& b, const char* key,
                                                             const char* label, std::size_t min) {
  std::vector<geo::Ring> out;
  const auto it = b.find(key);
  if (it == b.end() || it->is_null()) return out;
  if (!it->is_array()) return std::unexpected(std::string(key) + " is not a list");
  for (std::size_t i = 0; i < it->size(); ++i) {
    auto r = read_points((*it)[i], fmt::format("{} {}", label, i + 1), min);
    if (!r) return std::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// Works on its own copy, so the caller's degrees stay as they were. Swapping x and y mirrors the
// shape but keeps lengths and areas, so metre setbacks hold in either frame.
geo::Ring project(const geo::UtmProjection& utm, geo::Ring ring, bool swap) {
  utm.forward_in_place(ring);
  if (swap)
    for (geo::XY& p : ring) std::swap(p.x, p.y);
  return ring;
}

// A polygon from a ring the user drew, repaired when it crosses itself.
geo::Geom valid_polygon(const geo::Geos& geos, const geo::Ring& ring) {
  // The repair can split a ring shaped like a figure eight into several polygons, so callers must
  // accept a multipolygon.
  geo::Geom g = geos.polygon(ring);
  if (!geos.is_valid(g.get())) g = geos.make_valid(g.get());
  return g;
}

}  // namespace

geo::XY PlotInput::centre() const {
  geo::XY c;
  std::size_t n = coords.size();
  // A closing vertex would count the first corner twice: the square (0,0), (2,0), (2,2), (0,2),
  // (0,0) would average 0.8, 0.8 instead of 1, 1.
  if (n > 1 && coords.front() == coords.back()) --n;
  for (std::size_t i = 0; i < n; ++i) {
    c.x += coords[i].x;
    c.y += coords[i].y;
  }
  return {c.x / static_cast<double>(n), c.y / static_cast<double>(n)};
}

std::expected<PlotInput, std::string> read_plot(const json& b) {
  if (!b.is_object()) return std::unexpected("the plot is not a boundary record");
  PlotInput plot;
  if (const auto n = b.find("name"); n != b.end() && n->is_string()) plot.name = *n;
  const auto c = b.find("coords");
  if (c == b.end()) return std::unexpected("the boundary has no coordinates");
  auto shell = read_points(*c, "the boundary", 3);
  if (!shell) return std::unexpected(shell.error());
  plot.coords = std::move(*shell);
  auto obstacles = read_list(b, "obstacles", "obstacle", 3);
  if (!obstacles) return std::unexpected(obstacles.error());
  auto water = read_list(b, "water_obstacles", "water body", 3);
  if (!water) return std::unexpected(water.error());
  auto lines = read_list(b, "line_obstructions", "line obstruction", 2);
  if (!lines) return std::unexpected(lines.error());
  // The features are moved in once all three lists have been read without error.
  plot.obstacles = std::move(*obstacles);
  plot.water_obstacles = std::move(*water);
  plot.line_obstructions = std::move(*lines);
  return plot;
}

std::expected<Site, std::string> build_site(const geo::Geos& geos, const geo::UtmProjection& utm,
                                            const PlotInput& plot, double road_m, bool swap,
                                            const EngineSettings& s) {
  Site site;
  site.boundary = valid_polygon(geos, project(utm, plot.coords, swap));
  site.total_area_m2 = geos.area(site.boundary.get());
  if (site.total_area_m2 <= 0) return std::unexpected("the boundary encloses no area");

  // Negative buffer: convex corners stay sharp, concave ones are rounded by the road's width.
  geo::Geom inset = road_m > 0 ? geos.buffer(site.boundary.get(), -road_m) : geos.clone(site.boundary.get());

  std::vector<geo::Geom> excluded;
  for (const geo::Ring& r : plot.obstacles)
    excluded.push_back(geos.buffer(valid_polygon(geos, project(utm, r, swap)).get(), s.obstacle_setback_m));
  for (const geo::Ring& r : plot.water_obstacles)
    excluded.push_back(geos.buffer(valid_polygon(geos, project(utm, r, swap)).get(), s.water_setback_m));
  for (const geo::Ring& r : plot.line_obstructions)
    excluded.push_back(geos.buffer(geos.line(project(utm, r, swap)).get(), s.line_corridor_half_m));
  // Overlapping setbacks are merged first, so one difference removes them all. An empty handle
  // means that the plot has no features.
  const geo::Geom keep_out = excluded.empty() ? geo::Geom{} : geos.unite(std::move(excluded));
  // A 100 m square with a 5 m road and no features keeps 90 by 90 m, or 8,100 m². The inset may be
  // moved from here because nothing below uses it.
  site.buildable = keep_out ? geos.difference(inset.get(), keep_out.get()) : std::move(inset);
  // Starts from the full boundary, not the inset, so the road strip stays available to masts.
  site.mast_land =
      keep_out ? geos.difference(site.boundary.get(), keep_out.get()) : geos.clone(site.boundary.get());
  site.mast_land_prepared = geos.prepare(site.mast_land.get());
  site.buildable_area_m2 = geos.is_empty(site.buildable.get()) ? 0 : geos.area(site.buildable.get());
  if (site.buildable_area_m2 <= 0)
    return std::unexpected(fmt::format(
        "no buildable area is left inside the boundary after a {} m perimeter road and the setbacks "
        "around obstacles, water and line obstructions",
        road_m));
  // Prepared last, from the final shape; a later change to buildable would need a new preparation.
  site.buildable_prepared = geos.prepare(site.buildable.get());
  return site;
}

}  // namespace tessaray::cloud::layout
