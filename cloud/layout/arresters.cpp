#include "cloud/layout/arresters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cloud/layout/grid_index.hpp"

namespace tessaray::cloud::layout {
namespace {

struct Lattice {
  double spacing, row_height, du, dv;
};

// Lattice points over `box`, with every other row shifted by half a spacing.
template <class F>
void for_lattice(const Lattice& l, const Rect& box, F&& f) {
  const long long j0 = static_cast<long long>(std::floor((box.v0 - l.dv) / l.row_height)) - 1;
  const long long j1 = static_cast<long long>(std::ceil((box.v1 - l.dv) / l.row_height)) + 1;
  for (long long j = j0; j <= j1; ++j) {
    const double v = l.dv + static_cast<double>(j) * l.row_height;
    const double shift = (j % 2 == 0) ? 0.0 : l.spacing / 2;
    const long long i0 = static_cast<long long>(std::floor((box.u0 - l.du - shift) / l.spacing)) - 1;
    const long long i1 = static_cast<long long>(std::ceil((box.u1 - l.du - shift) / l.spacing)) + 1;
    for (long long i = i0; i <= i1; ++i) f(XY{l.du + shift + static_cast<double>(i) * l.spacing, v});
  }
}

}  // namespace

Ring circle_ring(XY c, double radius, int segments) {
  Ring r;
  r.reserve(static_cast<std::size_t>(segments) + 1);
  for (int k = 0; k < segments; ++k) {
    const double a = 2 * std::numbers::pi * k / segments;
    r.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
  }
  r.push_back(r.front());
  return r;
}

void place_arresters(const geo::Geos& geos, const Site& site, Plant& plant, double radius,
                     const EngineSettings& s, const Cancel& cancel) {
  plant.las.clear();
  if (plant.tables.empty()) return;
  const auto& tables = plant.tables;
  GridIndex index(50.0);
  Rect box{1e300, 1e300, -1e300, -1e300};
  for (std::size_t i = 0; i < tables.size(); ++i) {
    index.insert(static_cast<int>(i), tables[i].r);
    box = {std::min(box.u0, tables[i].r.u0), std::min(box.v0, tables[i].r.v0),
           std::max(box.u1, tables[i].r.u1), std::max(box.v1, tables[i].r.v1)};
  }
  // The polygon's inscribed radius is what really protects; a mast may move off its lattice point
  // by up to `shift`, so the lattice is laid out for the radius left after that move.
  const double inscribed = radius * std::cos(std::numbers::pi / s.la_circle_segments) * (1 - 1e-9);
  double shift = std::min(s.la_max_shift_m, inscribed / 4);
  const double rho = inscribed - shift;

  auto touches_table = [&](XY p, double r) {
    for (int id : index.query({p.x - r, p.y - r, p.x + r, p.y + r}))
      if (tables[static_cast<std::size_t>(id)].r.distance(p) < r) return true;
    return false;
  };

  // Phase search: the lattice offset that leaves the fewest masts touching a table.
  const double spacing = std::sqrt(3.0) * rho, row_height = 1.5 * rho;
  constexpr int kPhases = 5;
  std::vector<XY> best;
  for (int a = 0; a < kPhases; ++a)
    for (int b = 0; b < kPhases; ++b) {
      cancel.check();
      const Lattice l{spacing, row_height, box.u0 + spacing * a / kPhases, box.v0 + 2 * row_height * b / kPhases};
      std::vector<XY> kept;
      for_lattice(l, box.grown(rho), [&](XY p) {
        if (touches_table(p, rho)) kept.push_back(p);
      });
      if (best.empty() || kept.size() < best.size()) best = std::move(kept);
    }

  // Each mast goes to the nearest free spot within `shift`: inside the buildable area, clear of
  // tables, ICRs and inverters. Failing that it stands on its lattice point (on a table structure).
  GridIndex equipment(50.0);
  std::vector<Rect> equipment_rects;
  for (const Icr& icr : plant.icrs) equipment_rects.push_back(icr.r);
  for (const Inverter& inv : plant.inverters) equipment_rects.push_back(inv.r);
  for (std::size_t i = 0; i < equipment_rects.size(); ++i) equipment.insert(static_cast<int>(i), equipment_rects[i]);
  std::vector<XY> offsets;
  for (double dx = -shift; dx <= shift; dx += 0.5)
    for (double dy = -shift; dy <= shift; dy += 0.5)
      if (std::hypot(dx, dy) <= shift) offsets.push_back({dx, dy});
  std::sort(offsets.begin(), offsets.end(), [](XY a, XY b) { return std::hypot(a.x, a.y) < std::hypot(b.x, b.y); });
  const double half = s.la_mast_size_m / 2;
  auto free_spot = [&](XY c) {
    const Rect r{c.x - half, c.y - half, c.x + half, c.y + half};
    for (int id : index.query(r))
      if (tables[static_cast<std::size_t>(id)].r.overlaps(r)) return false;
    for (int id : equipment.query(r))
      if (equipment_rects[static_cast<std::size_t>(id)].overlaps(r)) return false;
    for (const Arrester& la : plant.las)
      if (std::abs(la.centre.x - c.x) < 2 * half && std::abs(la.centre.y - c.y) < 2 * half) return false;
    geo::Geom g = geos.rectangle(r.u0, r.v0, r.u1, r.v1);
    return geos.covers(site.buildable_prepared.get(), g.get());
  };
  auto settle = [&](XY p) {
    for (XY o : offsets)
      if (free_spot({p.x + o.x, p.y + o.y})) return XY{p.x + o.x, p.y + o.y};
    return p;
  };
  for (XY p : best) {
    cancel.check();
    plant.las.push_back({settle(p), 0});
  }

  // Check: every table inside one circle, or else inside the union of the circle polygons; a table
  // left uncovered (only possible through rounding) gets a mast of its own.
  std::vector<std::size_t> doubtful;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    bool single = false;
    for (const Arrester& la : plant.las)
      if (tables[i].r.farthest(la.centre) <= inscribed) {
        single = true;
        break;
      }
    if (!single) doubtful.push_back(i);
  }
  if (!doubtful.empty()) {
    cancel.check();
    std::vector<geo::Geom> circles;
    for (const Arrester& la : plant.las) circles.push_back(geos.polygon(circle_ring(la.centre, radius, s.la_circle_segments)));
    geo::Geom cover = geos.unite(std::move(circles));
    geo::Prepared prepared = geos.prepare(cover.get());
    for (std::size_t i : doubtful) {
      const Rect& r = tables[i].r;
      geo::Geom g = geos.rectangle(r.u0, r.v0, r.u1, r.v1);
      if (!geos.covers(prepared.get(), g.get())) plant.las.push_back({settle({r.cu(), r.cv()}), 0});
    }
  }
  for (Arrester& la : plant.las)
    for (int id : index.query({la.centre.x - radius, la.centre.y - radius, la.centre.x + radius, la.centre.y + radius}))
      if (tables[static_cast<std::size_t>(id)].r.distance(la.centre) < radius) ++la.tables_covered;
}

}  // namespace tessaray::cloud::layout
