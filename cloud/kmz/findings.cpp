#include "cloud/kmz/findings.hpp"

#include <cmath>
#include <string>

namespace tessaray::cloud::kmz {
namespace {

using nlohmann::json;

double round2(double v) { return std::round(v * 100.0) / 100.0; }

std::string quoted_names(const json& list, const char* member) {
  std::string out;
  for (const json& e : list) out += (out.empty() ? "'" : ", '") + e[member].get<std::string>() + "'";
  return out;
}

json finding(const char* code, std::string message, json details) {
  return json{{"code", code}, {"message", std::move(message)}, {"details", std::move(details)}};
}

// Obstacles and water bodies matter only when they belong to a plot.
template <typename F>
void each_polygon(const Site& site, F&& f) {
  for (const Shape& s : site.boundaries) f(s);
  for (const Shape& s : site.obstacles)
    if (!s.owners.empty()) f(s);
  for (const Shape& s : site.waters)
    if (!s.owners.empty()) f(s);
}

}  // namespace

bool zero_area(const Shape& s, const SiteRules& rules) {
  if (!s.metric) return false;
  return s.area_m2 < rules.zero_area_m2 || 2.0 * s.area_m2 / s.perimeter_m < rules.min_mean_width_m;
}

json findings(const Site& site, const SiteRules& rules) {
  json out = json::array();
  const geo::Geos& g = *site.geos;

  if (site.boundaries.empty()) {
    out.push_back(finding("EMPTY_KMZ", "No plot boundary polygons were found in the file.",
                          {{"obstacles", site.obstacles.size()},
                           {"water_bodies", site.waters.size()},
                           {"line_obstructions", site.lines.size()}}));
  }

  json degenerate = json::array();
  json crossing = json::array();
  each_polygon(site, [&](const Shape& s) {
    if (!s.metric) {
      degenerate.push_back(
          {{"boundary", s.name}, {"kind", kind_name(s.kind)}, {"distinct_vertex_count", s.distinct_vertices}});
    } else if (!s.valid && !zero_area(s, rules)) {  // a collapsed ring is "zero area", not crossing
      crossing.push_back({{"boundary", s.name},
                          {"kind", kind_name(s.kind)},
                          {"reason", s.invalid_reason},
                          {"location", {s.invalid_at.x, s.invalid_at.y}}});
    }
  });
  if (!degenerate.empty()) {
    const json& first = degenerate[0];
    std::string msg = degenerate.size() == 1
                          ? "'" + first["boundary"].get<std::string>() + "' has only " +
                                std::to_string(first["distinct_vertex_count"].get<std::size_t>()) +
                                " distinct corner(s); a polygon needs at least three."
                          : std::to_string(degenerate.size()) +
                                " polygons have fewer than three distinct corners: " +
                                quoted_names(degenerate, "boundary") + ".";
    out.push_back(finding("DEGENERATE_POLYGON", std::move(msg), {{"degenerate_boundaries", degenerate}}));
  }
  if (!crossing.empty()) {
    out.push_back(finding("SELF_INTERSECTING_POLYGON",
                          (crossing.size() == 1 ? "A polygon crosses itself: " : "Polygons cross themselves: ") +
                              quoted_names(crossing, "boundary") + ".",
                          {{"self_intersecting_boundaries", crossing}}));
  }

  json flat = json::array();
  for (const Shape& s : site.boundaries)
    if (zero_area(s, rules)) flat.push_back({{"boundary", s.name}, {"area_m2", round2(s.area_m2)}});
  if (!flat.empty()) {
    out.push_back(finding("ZERO_AREA_BOUNDARY",
                          (flat.size() == 1 ? "A boundary encloses no real area: " : "Boundaries enclose no real area: ") +
                              quoted_names(flat, "boundary") + ".",
                          {{"zero_area_boundaries", flat}}));
  }

  // Overlaps between sound boundaries only: the others are reported above.
  std::vector<const Shape*> sound;
  for (const Shape& s : site.boundaries)
    if (s.metric && s.valid && !zero_area(s, rules)) sound.push_back(&s);
  json pairs = json::array();
  for (std::size_t i = 0; i < sound.size(); ++i) {
    const auto box = g.extent(sound[i]->usable.get());
    geo::Prepared prepared;
    for (std::size_t j = i + 1; j < sound.size(); ++j) {
      const auto other = g.extent(sound[j]->usable.get());
      if (box.xmin > other.xmax || other.xmin > box.xmax || box.ymin > other.ymax || other.ymin > box.ymax) continue;
      if (!prepared) prepared = g.prepare(sound[i]->usable.get());
      if (!g.intersects(prepared.get(), sound[j]->usable.get())) continue;
      const double shared = g.area(g.intersection(sound[i]->usable.get(), sound[j]->usable.get()).get());
      if (shared < rules.overlap_m2) continue;
      pairs.push_back({{"a", sound[i]->name},
                       {"b", sound[j]->name},
                       {"overlap_m2", round2(shared)},
                       {"overlap_pct_of_a", round2(100.0 * shared / sound[i]->area_m2)},
                       {"overlap_pct_of_b", round2(100.0 * shared / sound[j]->area_m2)}});
    }
  }
  if (!pairs.empty()) {
    std::string msg = std::to_string(pairs.size()) + (pairs.size() == 1 ? " pair" : " pairs") +
                      " of boundaries overlap: ";
    for (std::size_t k = 0; k < pairs.size(); ++k)
      msg += (k ? "; '" : "'") + pairs[k]["a"].get<std::string>() + "' and '" + pairs[k]["b"].get<std::string>() + "'";
    out.push_back(finding("OVERLAPPING_BOUNDARIES", msg + ".", {{"pairs", pairs}}));
  }
  return out;
}

}  // namespace tessaray::cloud::kmz
