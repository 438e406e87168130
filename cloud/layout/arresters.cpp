#include "cloud/layout/arresters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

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

  // Where a mast may stand: on the plot's own land (roads included), clear of tables, ICRs,
  // inverters and the masts already placed.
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
    return geos.covers(site.mast_land_prepared.get(), g.get());
  };
  // The nearest free spot within `shift`, if there is one.
  auto settle = [&](XY p, const std::vector<Arrester>& masts) -> std::optional<XY> {
    for (XY o : offsets)
      if (free_spot({p.x + o.x, p.y + o.y}, masts)) return XY{p.x + o.x, p.y + o.y};
    return std::nullopt;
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
    // A lattice point with no free spot near it (off the plot, or amid tables) gets no mast; the
    // check below covers its tables from where a mast may stand.
    std::vector<Arrester> masts;
    for (XY p : best) {
      cancel.check();
      if (auto spot = settle(p, masts)) masts.push_back({*spot, 0});
    }
    // Check: every table inside one circle, or else inside the union of the circle polygons.
    auto in_one_circle = [&](const Rect& r, std::size_t from) {
      for (std::size_t k = from; k < masts.size(); ++k)
        if (r.farthest(masts[k].centre) <= inscribed) return true;
      return false;
    };
    std::vector<std::size_t> doubtful;
    for (std::size_t i = 0; i < tables.size(); ++i)
      if (!in_one_circle(tables[i].r, 0)) doubtful.push_back(i);
    if (doubtful.empty()) return masts;
    cancel.check();
    std::vector<bool> uncovered(tables.size(), false);
    if (!masts.empty()) {
      std::vector<geo::Geom> circles;
      for (const Arrester& la : masts)
        circles.push_back(geos.polygon(circle_ring(la.centre, radius, s.la_circle_segments)));
      const geo::Geom cover = geos.unite(std::move(circles));
      const geo::Prepared prepared = geos.prepare(cover.get());
      for (std::size_t i : doubtful) {
        const Rect& r = tables[i].r;
        geo::Geom g = geos.rectangle(r.u0, r.v0, r.u1, r.v1);
        uncovered[i] = !geos.covers(prepared.get(), g.get());
      }
    } else {
      for (std::size_t i : doubtful) uncovered[i] = true;
    }
    // Each table still uncovered gets masts of its own, standing where masts may stand: one whose
    // circle holds the whole table, or, for a table longer than the circle, one per piece of it.
    // Of the spots within reach, the one that also holds the most other uncovered tables wins.
    const double reach_whole = inscribed - shift;  // a candidate may still move by `shift`
    const double step = std::max(0.5, inscribed / 8);
    auto whole_tables_in = [&](XY c) {
      int n = 0;
      for (int id : index.query({c.x - inscribed, c.y - inscribed, c.x + inscribed, c.y + inscribed}))
        if (uncovered[static_cast<std::size_t>(id)] &&
            tables[static_cast<std::size_t>(id)].r.farthest(c) <= inscribed)
          ++n;
      return n;
    };
    // The pieces of a table, cut along its length, each short enough for one circle.
    auto pieces_of = [&](const Rect& t) {
      const double half_depth = (t.v1 - t.v0) / 2;
      const double half_fit = std::sqrt(std::max(0.0, reach_whole * reach_whole - half_depth * half_depth));
      const double length = t.u1 - t.u0;
      const int n =
          half_fit > 0 ? std::max(1, static_cast<int>(std::ceil(length / (2 * half_fit) - 1e-9))) : 1;
      std::vector<Rect> pieces;
      for (int k = 0; k < n; ++k)
        pieces.push_back({t.u0 + length * k / n, t.v0, t.u0 + length * (k + 1) / n, t.v1});
      return pieces;
    };
    auto mast_for = [&](const Rect& piece) -> std::optional<XY> {
      struct Candidate {
        XY at;
        bool whole;  // within reach of the whole piece wherever it settles
        int score;
        double distance;
      };
      std::vector<Candidate> candidates;
      const int reach = static_cast<int>(std::ceil(inscribed / step));
      for (int a = -reach; a <= reach; ++a)
        for (int b = -reach; b <= reach; ++b) {
          const XY c{piece.cu() + a * step, piece.cv() + b * step};
          if (piece.distance(c) >= reach_whole) continue;
          const bool whole = piece.farthest(c) <= reach_whole;
          candidates.push_back({c, whole, whole ? whole_tables_in(c) : 0, std::hypot(a * step, b * step)});
        }
      std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        if (x.whole != y.whole) return x.whole;
        return x.score != y.score ? x.score > y.score : x.distance < y.distance;
      });
      // With no free spot in reach of the whole piece, the nearest one protects what it can.
      for (const Candidate& c : candidates)
        if (auto spot = settle(c.at, masts)) return spot;
      return std::nullopt;
    };
    for (std::size_t i : doubtful) {
      if (!uncovered[i]) continue;
      cancel.check();
      for (const Rect& piece : pieces_of(tables[i].r)) {
        if (in_one_circle(piece, 0)) continue;
        const auto chosen = mast_for(piece);
        if (!chosen) continue;
        masts.push_back({*chosen, 0});
        for (int id : index.query({chosen->x - inscribed, chosen->y - inscribed, chosen->x + inscribed,
                                   chosen->y + inscribed}))
          if (tables[static_cast<std::size_t>(id)].r.farthest(*chosen) <= inscribed)
            uncovered[static_cast<std::size_t>(id)] = false;
      }
      uncovered[i] = false;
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
