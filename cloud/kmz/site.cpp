/*
 * Turns placemarks into a site of boundaries, obstacles, waters and lines that know which
 * boundaries they belong to. The work runs in a fixed order: a projection is chosen from all
 * coordinates, each polygon is measured in metres, the kinds are settled, the shapes are moved
 * into the site's lists with their names, and owners are worked out last. Owners are indexes into
 * the boundary list, so they hold only while that list keeps its order. Every step works on the
 * one Site being filled and on the GEOS context it holds.
 */
#include "cloud/kmz/site.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <utility>

#include "cloud/kmz/labels.hpp"
#include "cloud/kmz/spatial_index.hpp"

namespace tessaray::cloud::kmz {

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::Boundary:
      return "boundary";
    case Kind::Obstacle:
      return "obstacle";
    case Kind::Water:
      return "water";
  }
  return "boundary";
}

namespace {

// One polygon of a placemark before it is known what it is.
struct Candidate {
  Label label = Label::None;
  std::size_t placemark = 0;
  // Points into the caller's placemarks, or into the closed paths held by run(), so it is good
  // only during that call.
  const KmlPolygon* polygon = nullptr;
  Shape shape;  // the outer ring, measured
  std::vector<Shape> holes;
  Kind kind = Kind::Boundary;
};

// Counts exact coordinate pairs after sorting a copy, so the repeated closing point adds nothing:
// a closed square of 5 points gives 4.
std::size_t distinct_points(const geo::Ring& ring) {
  std::vector<std::pair<double, double>> pts;
  pts.reserve(ring.size());
  for (const geo::XY& p : ring) pts.emplace_back(p.x, p.y);
  std::ranges::sort(pts);
  return static_cast<std::size_t>(std::unique(pts.begin(), pts.end()) - pts.begin());
}

class Builder {
 public:
  Builder(Site& site, const SiteRules& rules) : site_(site), g_(*site.geos), rules_(rules) {}

  // Needs the projection to be set. There are three outcomes: an empty ring comes back with no
  // geometry, a degenerate one with only a line or point, and the rest with a polygon, its
  // validity and its area.
  Shape measure(Kind kind, geo::Ring lonlat) {
    Shape s;
    s.kind = kind;
    s.lonlat = std::move(lonlat);
    s.distinct_vertices = distinct_points(s.lonlat);
    if (s.lonlat.empty()) return s;
    const geo::Ring metres = site_.utm->forward(s.lonlat);
    if (s.distinct_vertices >= 3) {
      try {
        s.metric = g_.polygon(metres);
      } catch (const geo::GeosError&) {
        s.metric.reset();
      }
    }
    if (!s.metric) {  // degenerate: keep what there is, for assignment and nothing else
      s.usable = s.distinct_vertices >= 2 ? g_.line(metres) : g_.point(metres.front());
      return s;
    }
    char* reason = nullptr;
    GEOSGeometry* where = nullptr;
    // Only 1 means valid; GEOS returns 2 when the check itself fails, which then counts as invalid
    // with the fallback reason.
    s.valid = GEOSisValidDetail_r(g_.handle(), s.metric.get(), 0, &reason, &where) == 1;
    if (!s.valid) {
      s.invalid_reason = reason ? reason : "invalid polygon";
      if (where) {
        geo::XY at;
        GEOSGeomGetX_r(g_.handle(), where, &at.x);
        GEOSGeomGetY_r(g_.handle(), where, &at.y);
        s.invalid_at = site_.utm->inverse(at.x, at.y);
      }
    }
    if (reason) GEOSFree_r(g_.handle(), reason);
    if (where) GEOSGeom_destroy_r(g_.handle(), where);
    s.usable = s.valid ? g_.clone(s.metric.get()) : g_.make_valid(s.metric.get());
    // Area comes from the repaired form but the perimeter from the outline as drawn; for a valid
    // shape the two are the same polygon.
    s.area_m2 = g_.area(s.usable.get());
    s.perimeter_m = g_.length(s.metric.get());
    return s;
  }

  // Centres one projection on the bounding box of every outer ring, hole and line, so that all
  // shapes share the same plane and can be compared. With no coordinates the projection stays null
  // and run() stops.
  void project(const std::vector<KmlPlacemark>& placemarks) {
    std::optional<geo::Geos::Extent> box;
    auto take = [&](const geo::Ring& r) {
      for (const geo::XY& p : r) {
        if (!box) box = geo::Geos::Extent{p.x, p.y, p.x, p.y};
        box->xmin = std::min(box->xmin, p.x);
        box->xmax = std::max(box->xmax, p.x);
        box->ymin = std::min(box->ymin, p.y);
        box->ymax = std::max(box->ymax, p.y);
      }
    };
    for (const KmlPlacemark& pm : placemarks) {
      for (const KmlPolygon& poly : pm.polygons) {
        take(poly.outer);
        for (const geo::Ring& h : poly.holes) take(h);
      }
      for (const geo::Ring& l : pm.lines) take(l);
    }
    if (box)
      site_.utm =
          std::make_unique<geo::UtmProjection>((box->xmin + box->xmax) / 2, (box->ymin + box->ymax) / 2);
  }

  void run(const std::vector<KmlPlacemark>& placemarks) {
    project(placemarks);
    if (!site_.utm) return;
    // Closed paths read as polygons live here; candidates point at them once all are in.
    std::vector<KmlPolygon> closed_paths;
    std::vector<Candidate> candidates;
    // For each closed path, the index of its candidate. Pointers are filled in after the loop
    // because closed_paths may reallocate while it grows.
    std::vector<std::size_t> closed_path_owner;
    for (std::size_t i = 0; i < placemarks.size(); ++i) {
      const KmlPlacemark& pm = placemarks[i];
      const Label label = label_of(pm);
      for (const KmlPolygon& poly : pm.polygons) candidates.push_back({label, i, &poly, {}, {}, {}});
      for (const geo::Ring& line : pm.lines) {
        // Four points is the smallest closed ring: three corners and the first one repeated.
        const bool closed = line.size() >= 4 && line.front() == line.back();
        if (closed && label != Label::None && !names_a_line(pm.name)) {
          closed_paths.push_back({line, {}});
          closed_path_owner.push_back(candidates.size());
          candidates.push_back({label, i, nullptr, {}, {}, {}});
        } else {
          Line l;
          l.lonlat = line;
          site_.lines.push_back(std::move(l));
        }
      }
    }
    for (std::size_t k = 0; k < closed_path_owner.size(); ++k)
      candidates[closed_path_owner[k]].polygon = &closed_paths[k];

    for (Candidate& c : candidates) {
      c.shape = measure(Kind::Boundary, c.polygon->outer);
      if (c.label == Label::Boundary || c.label == Label::None)  // holes of other shapes are ignored
        for (const geo::Ring& h : c.polygon->holes) c.holes.push_back(measure(Kind::Obstacle, h));
    }
    classify(candidates);
    assemble(placemarks, candidates);
    assign();
  }

 private:
  // Labelled polygons are what their label says. An unlabelled polygon lying inside a boundary
  // is an obstacle of it; any other is a boundary. Larger ones are decided first, so a plot is a
  // boundary before the shapes drawn inside it are looked at.
  void classify(std::vector<Candidate>& candidates) {
    // Marks the candidates that can hold obstacles: labelled boundaries at once, unlabelled ones
    // as soon as they are decided.
    std::vector<bool> container(candidates.size(), false);
    std::vector<std::size_t> open;
    SpatialIndex index(g_);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      Candidate& c = candidates[i];
      switch (c.label) {
        case Label::Water:
          c.kind = Kind::Water;
          break;
        case Label::Obstacle:
          c.kind = Kind::Obstacle;
          break;
        case Label::Boundary:
          c.kind = Kind::Boundary;
          container[i] = true;
          break;
        case Label::None:
          open.push_back(i);
          break;
      }
      // The index keeps pointers to these geometries, so the candidates must stay in place until
      // classify() ends.
      if (c.shape.metric && c.shape.area_m2 > 0) index.insert(c.shape.usable.get(), i);
    }
    std::ranges::stable_sort(open, [&](std::size_t a, std::size_t b) {
      return candidates[a].shape.area_m2 > candidates[b].shape.area_m2;
    });
    std::vector<geo::Prepared> prepared(candidates.size());
    for (std::size_t i : open) {
      Candidate& c = candidates[i];
      c.kind = Kind::Boundary;
      if (c.shape.metric && c.shape.area_m2 > 0) {
        for (std::size_t k : index.query(c.shape.usable.get())) {
          // With the default share of 0.99, a 900 m2 square in a 240,000 m2 plot passes the size
          // test (limit 237,600), while a copy of a 200,000 m2 plot fails it (limit 198,000).
          const Shape& b = candidates[k].shape;
          // Only a clearly larger boundary holds an obstacle: a plot drawn twice stays two
          // (overlapping) plots rather than one plot covered by an obstacle.
          if (k == i || !container[k] || c.shape.area_m2 > rules_.contained_share * b.area_m2) continue;
          if (!prepared[k]) prepared[k] = g_.prepare(b.usable.get());
          if (!g_.intersects(prepared[k].get(), c.shape.usable.get())) continue;
          // The cover test settles plain containment; the intersection area lets a shape poke out
          // slightly: at the default share a 900 m2 square needs 891 m2 inside.
          const bool inside = g_.covers(prepared[k].get(), c.shape.usable.get()) ||
                              g_.area(g_.intersection(b.usable.get(), c.shape.usable.get()).get()) >=
                                  rules_.contained_share * c.shape.area_m2;
          if (inside) {
            c.kind = Kind::Obstacle;
            break;
          }
        }
      }
      // By descending area, any unlabelled shape large enough to hold a later one has already been
      // decided here.
      if (c.kind == Kind::Boundary) container[i] = true;
    }
  }

  void assemble(const std::vector<KmlPlacemark>& placemarks, std::vector<Candidate>& candidates) {
    // Parts of one placemark that are boundaries, to number them "Name (1)", "Name (2)".
    std::vector<std::size_t> parts(placemarks.size(), 0);
    for (const Candidate& c : candidates)
      if (c.kind == Kind::Boundary) ++parts[c.placemark];
    std::vector<std::size_t> seen(placemarks.size(), 0);
    std::set<std::string> used;
    std::vector<Shape> holes;
    std::vector<Shape> obstacles;
    for (Candidate& c : candidates) {
      const std::string& given = placemarks[c.placemark].name;
      c.shape.kind = c.kind;
      if (c.kind == Kind::Boundary) {
        std::string base = given.empty() ? "Boundary " + std::to_string(site_.boundaries.size() + 1) : given;
        if (!given.empty() && parts[c.placemark] > 1)
          base += " (" + std::to_string(++seen[c.placemark]) + ")";
        std::string name = base;
        // A name already taken gets the first free number from 2 up: a second "Plot" becomes "Plot
        // (2)".
        for (int n = 2; used.contains(name); ++n) name = base + " (" + std::to_string(n) + ")";
        used.insert(name);
        c.shape.name = name;
        // Holes cut into a plot are areas of it to keep free: obstacles of that boundary.
        for (std::size_t h = 0; h < c.holes.size(); ++h) {
          c.holes[h].name = name + " hole " + std::to_string(h + 1);
          // The index this boundary is about to get, so this must run before the push_back below.
          c.holes[h].owners = {site_.boundaries.size()};
          holes.push_back(std::move(c.holes[h]));
        }
        site_.boundaries.push_back(std::move(c.shape));
      } else {
        // Holes of obstacles and water bodies (islands) are ignored: the whole outline is kept free.
        auto& list = c.kind == Kind::Water ? site_.waters : obstacles;
        c.shape.name = !given.empty() ? given
                                      : (c.kind == Kind::Water ? "Water body " : "Obstacle ") +
                                            std::to_string(list.size() + 1);
        list.push_back(std::move(c.shape));
      }
    }
    site_.obstacles = std::move(holes);
    for (Shape& o : obstacles) site_.obstacles.push_back(std::move(o));
  }

  // Each obstacle, water body and line belongs to every boundary it touches; one outside all of
  // them belongs to the nearest boundary within reach, else to none (it cannot affect a plot).
  void assign() {
    SpatialIndex index(g_);
    std::vector<geo::Prepared> prepared(site_.boundaries.size());
    for (std::size_t b = 0; b < site_.boundaries.size(); ++b) {
      const Shape& s = site_.boundaries[b];
      // A boundary without area gets no index entry and so can own nothing by touch or by
      // distance; its empty prepared slot is never reached.
      if (!s.metric || s.area_m2 <= 0) continue;
      index.insert(s.usable.get(), b);
      prepared[b] = g_.prepare(s.usable.get());
    }
    auto owners_of = [&](const GEOSGeometry* geom) {
      std::vector<std::size_t> out;
      if (!geom) return out;
      for (std::size_t b : index.query(geom))
        if (g_.intersects(prepared[b].get(), geom)) out.push_back(b);
      if (!out.empty()) return out;
      // The widened box only preselects: a boundary 90 m east and 90 m north of a shape meets it,
      // yet lies about 127 m away and is dropped by the distance test at the default reach of 100
      // m.
      const auto box = g_.extent(geom);
      const geo::Geom reach = g_.rectangle(box.xmin - rules_.reach_m, box.ymin - rules_.reach_m,
                                           box.xmax + rules_.reach_m, box.ymax + rules_.reach_m);
      double best = rules_.reach_m;
      for (std::size_t b : index.query(reach.get())) {
        double d = 0;
        // A distance of exactly reach_m still counts for the first hit; later ones must be
        // strictly nearer, so on a tie the lower index wins.
        if (GEOSDistance_r(g_.handle(), site_.boundaries[b].usable.get(), geom, &d) && d <= best &&
            (out.empty() || d < best)) {
          out = {b};
          best = d;
        }
      }
      return out;
    };
    // Holes already name their plot from assemble() and keep it, even if they touch another
    // boundary.
    for (Shape& s : site_.obstacles)
      if (s.owners.empty()) s.owners = owners_of(s.usable.get());
    for (Shape& s : site_.waters) s.owners = owners_of(s.usable.get());
    for (Line& l : site_.lines) {
      if (l.lonlat.empty()) continue;
      const geo::Ring metres = site_.utm->forward(l.lonlat);
      l.metric = distinct_points(l.lonlat) >= 2 ? g_.line(metres) : g_.point(metres.front());
      l.owners = owners_of(l.metric.get());
    }
  }

  Site& site_;
  const geo::Geos& g_;
  const SiteRules& rules_;
};

}  // namespace

Site build_site(const std::vector<KmlPlacemark>& placemarks, const SiteRules& rules) {
  Site site;
  Builder(site, rules).run(placemarks);
  return site;
}

}  // namespace tessaray::cloud::kmz
