#include "cloud/layout/arresters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cloud/layout/grid_index.hpp"

namespace tessaray::cloud::layout {
namespace {

struct Lattice {
  double spacing, row_height, du, dv;
  bool across = false;  // lattice rows across the table rows instead of along them
};

// Lattice points over `box`, with every other row shifted by half a spacing.
template <class F>
void for_lattice(const Lattice& l, const Rect& area, F&& f) {
  const Rect box = l.across ? Rect{area.v0, area.u0, area.v1, area.u1} : area;
  const long long j0 = static_cast<long long>(std::floor((box.v0 - l.dv) / l.row_height)) - 1;
  const long long j1 = static_cast<long long>(std::ceil((box.v1 - l.dv) / l.row_height)) + 1;
  for (long long j = j0; j <= j1; ++j) {
    const double v = l.dv + static_cast<double>(j) * l.row_height;
    const double shift = (j % 2 == 0) ? 0.0 : l.spacing / 2;
    const long long i0 = static_cast<long long>(std::floor((box.u0 - l.du - shift) / l.spacing)) - 1;
    const long long i1 = static_cast<long long>(std::ceil((box.u1 - l.du - shift) / l.spacing)) + 1;
    for (long long i = i0; i <= i1; ++i) {
      const XY p{l.du + shift + static_cast<double>(i) * l.spacing, v};
      f(l.across ? XY{p.y, p.x} : p);
    }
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
  // The polygon's inscribed radius is what really protects. A mast may move off its lattice point
  // by up to `shift` to stand clear of the tables.
  const double inscribed = radius * std::cos(std::numbers::pi / s.la_circle_segments) * (1 - 1e-9);
  const double shift = std::min(s.la_max_shift_m, inscribed / 4);

  auto touches_table = [&](XY p, double r) {
    return index.any({p.x - r, p.y - r, p.x + r, p.y + r},
                     [&](int id) { return tables[static_cast<std::size_t>(id)].r.distance(p) < r; });
  };

  // Where a mast may stand: inside the buildable area, clear of tables, ICRs, inverters and the
  // masts already placed.
  GridIndex equipment(50.0);
  std::vector<Rect> equipment_rects;
  for (const Icr& icr : plant.icrs) equipment_rects.push_back(icr.r);
  for (const Inverter& inv : plant.inverters) equipment_rects.push_back(inv.r);
  for (std::size_t i = 0; i < equipment_rects.size(); ++i)
    equipment.insert(static_cast<int>(i), equipment_rects[i]);
  std::vector<XY> offsets;
  for (double dx = -shift; dx <= shift; dx += 0.5)
    for (double dy = -shift; dy <= shift; dy += 0.5)
      if (std::hypot(dx, dy) <= shift) offsets.push_back({dx, dy});
  std::sort(offsets.begin(), offsets.end(),
            [](XY a, XY b) { return std::hypot(a.x, a.y) < std::hypot(b.x, b.y); });
  const double half = s.la_mast_size_m / 2;
  auto free_spot = [&](XY c, const std::vector<Arrester>& masts) {
    const Rect r{c.x - half, c.y - half, c.x + half, c.y + half};
    if (index.any(r, [&](int id) { return tables[static_cast<std::size_t>(id)].r.overlaps(r); }))
      return false;
    if (equipment.any(r, [&](int id) { return equipment_rects[static_cast<std::size_t>(id)].overlaps(r); }))
      return false;
    for (const Arrester& la : masts)
      if (std::abs(la.centre.x - c.x) < 2 * half && std::abs(la.centre.y - c.y) < 2 * half) return false;
    geo::Geom g = geos.rectangle(r.u0, r.v0, r.u1, r.v1);
    return geos.covers(site.buildable_prepared.get(), g.get());
  };
  // The nearest free spot within `shift`, or the point itself (the mast then stands on a table's
  // structure).
  auto settle = [&](XY p, const std::vector<Arrester>& masts) {
    for (XY o : offsets)
      if (free_spot({p.x + o.x, p.y + o.y}, masts)) return XY{p.x + o.x, p.y + o.y};
    return p;
  };

  // One layout of masts for a lattice of covering radius `rho`.
  auto attempt = [&](double rho) {
    // Phase search: the lattice offset and orientation that leave the fewest masts touching a table.
    const double spacing = std::sqrt(3.0) * rho, row_height = 1.5 * rho;
    constexpr int kPhases = 5;
    std::vector<XY> best;
    for (bool across : {false, true})
      for (int a = 0; a < kPhases; ++a)
        for (int b = 0; b < kPhases; ++b) {
          cancel.check();
          const double o1 = across ? box.v0 : box.u0, o2 = across ? box.u0 : box.v0;
          const Lattice l{spacing, row_height, o1 + spacing * a / kPhases, o2 + 2 * row_height * b / kPhases,
                          across};
          std::vector<XY> kept;
          for_lattice(l, box.grown(rho), [&](XY p) {
            if (touches_table(p, rho)) kept.push_back(p);
          });
          if (best.empty() || kept.size() < best.size()) best = std::move(kept);
        }
    std::vector<Arrester> masts;
    for (XY p : best) {
      cancel.check();
      masts.push_back({settle(p, masts), 0});
    }
    // Check: every table inside one circle, or else inside the union of the circle polygons. A
    // table left uncovered (by a mast's move) gets a mast at its centre, unless one added for a
    // neighbour already covers it.
    auto in_one_circle = [&](const Rect& r, std::size_t from) {
      for (std::size_t k = from; k < masts.size(); ++k)
        if (r.farthest(masts[k].centre) <= inscribed) return true;
      return false;
    };
    std::vector<std::size_t> doubtful;
    for (std::size_t i = 0; i < tables.size(); ++i)
      if (!in_one_circle(tables[i].r, 0)) doubtful.push_back(i);
    if (!doubtful.empty()) {
      cancel.check();
      std::vector<geo::Geom> circles;
      for (const Arrester& la : masts)
        circles.push_back(geos.polygon(circle_ring(la.centre, radius, s.la_circle_segments)));
      const geo::Geom cover = geos.unite(std::move(circles));
      const geo::Prepared prepared = geos.prepare(cover.get());
      const std::size_t lattice_masts = masts.size();
      for (std::size_t i : doubtful) {
        const Rect& r = tables[i].r;
        if (in_one_circle(r, lattice_masts)) continue;
        geo::Geom g = geos.rectangle(r.u0, r.v0, r.u1, r.v1);
        if (!geos.covers(prepared.get(), g.get())) masts.push_back({settle({r.cu(), r.cv()}, masts), 0});
      }
    }
    return masts;
  };

  // Laid out for the radius left after the largest move, the lattice covers whatever the moves;
  // laid out for the full radius, it needs fewer masts when few of them must move. The smaller wins.
  plant.las = attempt(inscribed - shift);
  if (shift > 0) {
    auto tight = attempt(inscribed);
    if (tight.size() < plant.las.size()) plant.las = std::move(tight);
  }
  for (Arrester& la : plant.las)
    for (int id : index.query(
             {la.centre.x - radius, la.centre.y - radius, la.centre.x + radius, la.centre.y + radius}))
      if (tables[static_cast<std::size_t>(id)].r.distance(la.centre) < radius) ++la.tables_covered;
}

}  // namespace tessaray::cloud::layout
