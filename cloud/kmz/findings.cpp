/*
 * Checks a read site against the layout rules and returns the broken ones as a JSON array. Each
 * polygon falls into one class: too few corners to be measured, effectively flat, self-crossing,
 * or sound; only sound plot boundaries go on to the overlap search. Listing collects the offenders
 * of a rule, bounding the stored items while the check builds its message and details from them.
 * The site's geometry handle must be set, as it is used without a test.
 */
#include "cloud/kmz/findings.hpp"

#include <cmath>
#include <string>

#include "cloud/kmz/spatial_index.hpp"

namespace tessaray::cloud::kmz {
namespace {

using nlohmann::json;

// Each list of a finding names at most this many shapes; the message gives the full count.
constexpr std::size_t kListed = 1000;

double round2(double v) { return std::round(v * 100.0) / 100.0; }

// total counts every shape added while items stops at kListed, so 1,005 broken shapes give 1,000
// items and a total of 1,005. Messages must take their count from total.
struct Listing {
  json items = json::array();
  std::size_t total = 0;

  void add(json item) {
    ++total;
    if (items.size() < kListed) items.push_back(std::move(item));
  }
  // "'A', 'B'" for the first few, and how many more there are.
  std::string names(const char* member) const {
    constexpr std::size_t kNamed = 10;
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < kNamed; ++i)
      out += (i ? ", '" : "'") + items[i][member].get<std::string>() + "'";
    // Counted from total, not from the stored items: with 1,005 shapes, ten are named and "and 995
    // more" follows.
    if (total > kNamed) out += " and " + std::to_string(total - kNamed) + " more";
    return out;
  }
};

json finding(const char* code, std::string message, json details) {
  return json{{"code", code}, {"message", std::move(message)}, {"details", std::move(details)}};
}

// Obstacles and water bodies matter only when they belong to a plot.
template <typename F>
void each_polygon(const Site& site, F&& f) {
  // Boundaries come first, so the lists name broken plots before obstacles and water bodies.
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

  Listing degenerate, crossing;
  each_polygon(site, [&](const Shape& s) {
    if (!s.metric) {
      degenerate.add({{"boundary", s.name},
                      {"kind", kind_name(s.kind)},
                      {"distinct_vertex_count", s.distinct_vertices}});
    } else if (!s.valid && !zero_area(s, rules)) {  // a collapsed ring is "zero area", not crossing
      crossing.add({{"boundary", s.name},
                    {"kind", kind_name(s.kind)},
                    {"reason", s.invalid_reason},
                    {"location", {s.invalid_at.x, s.invalid_at.y}}});
    }
  });
  if (degenerate.total) {
    // A total above zero means that the first item was stored, so index 0 exists.
    const json& first = degenerate.items[0];
    std::string msg =
        degenerate.total == 1
            ? "'" + first["boundary"].get<std::string>() + "' has only " +
                  std::to_string(first["distinct_vertex_count"].get<std::size_t>()) +
                  " distinct corner(s); a polygon needs at least three."
            : std::to_string(degenerate.total) +
                  " polygons have fewer than three distinct corners: " + degenerate.names("boundary") + ".";
    out.push_back(
        finding("DEGENERATE_POLYGON", std::move(msg), {{"degenerate_boundaries", degenerate.items}}));
  }
  if (crossing.total) {
    out.push_back(
        finding("SELF_INTERSECTING_POLYGON",
                (crossing.total == 1 ? "A polygon crosses itself: " : "Polygons cross themselves: ") +
                    crossing.names("boundary") + ".",
                {{"self_intersecting_boundaries", crossing.items}}));
  }

  Listing flat;
  // Only plot boundaries are tested here. A flat obstacle or water body is also kept out of the
  // crossing list, so it gives no finding at all.
  for (const Shape& s : site.boundaries)
    if (zero_area(s, rules)) flat.add({{"boundary", s.name}, {"area_m2", round2(s.area_m2)}});
  if (flat.total) {
    out.push_back(finding(
        "ZERO_AREA_BOUNDARY",
        (flat.total == 1 ? "A boundary encloses no real area: " : "Boundaries enclose no real area: ") +
            flat.names("boundary") + ".",
        {{"zero_area_boundaries", flat.items}}));
  }

  // Overlaps between sound boundaries only: the others are reported above. The search stops once
  // the list is full, so a pile of identical plots costs no more than that.
  std::vector<const Shape*> sound;
  for (const Shape& s : site.boundaries)
    if (s.metric && s.valid && !zero_area(s, rules)) sound.push_back(&s);
  SpatialIndex index(g);
  // Stored under its position in `sound`, so that query results can be used directly as indexes
  // into it.
  for (std::size_t i = 0; i < sound.size(); ++i) index.insert(sound[i]->usable.get(), i);
  Listing pairs;
  for (std::size_t i = 0; i < sound.size() && pairs.items.size() < kListed; ++i) {
    geo::Prepared prepared;
    for (std::size_t j : index.query(sound[i]->usable.get())) {
      // A query can return the shape itself, and a pair can turn up from both sides; taking only j
      // > i reports each pair once. The second test ends the collecting in the middle of a query
      // when the list fills up.
      if (j <= i || pairs.items.size() == kListed) continue;
      // Prepared at the first later neighbour and reused for the others, so a plot without any
      // costs no preparation.
      if (!prepared) prepared = g.prepare(sound[i]->usable.get());
      if (!g.intersects(prepared.get(), sound[j]->usable.get())) continue;
      const double shared = g.area(g.intersection(sound[i]->usable.get(), sound[j]->usable.get()).get());
      // Plots that merely share an edge do intersect, but with an area of 0, so they are dropped
      // here together with tiny drawing errors.
      if (shared < rules.overlap_m2) continue;
      pairs.add({{"a", sound[i]->name},
                 {"b", sound[j]->name},
                 {"overlap_m2", round2(shared)},
                 {"overlap_pct_of_a", round2(100.0 * shared / sound[i]->area_m2)},
                 {"overlap_pct_of_b", round2(100.0 * shared / sound[j]->area_m2)}});
    }
  }
  if (pairs.total) {
    // The search stops at kListed pairs, so at that number the true count may be higher and the
    // message says "At least".
    std::string msg = (pairs.total == kListed ? "At least " : "") + std::to_string(pairs.total) +
                      (pairs.total == 1 ? " pair" : " pairs") + " of boundaries overlap: ";
    for (std::size_t k = 0; k < pairs.items.size() && k < 10; ++k)
      msg += (k ? "; '" : "'") + pairs.items[k]["a"].get<std::string>() + "' and '" +
             pairs.items[k]["b"].get<std::string>() + "'";
    if (pairs.items.size() > 10) msg += "; ...";
    out.push_back(finding("OVERLAPPING_BOUNDARIES", msg + ".", {{"pairs", pairs.items}}));
  }
  return out;
}

}  // namespace tessaray::cloud::kmz
