#include "cloud/layout/packing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaray::cloud::layout {
namespace {

// A table may touch the area's boundary; edges that reach less than this into a band are taken as
// touching it, so rounding never turns a touch into a crossing.
constexpr double kEps = 1e-6;

}  // namespace

BandIndex::BandIndex(const std::vector<geo::Geos::PolygonRings>& polygons) {
  vmin_ = umin_ = std::numeric_limits<double>::infinity();
  vmax_ = -vmin_;
  auto add_ring = [&](const Ring& r) {
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
      const XY a = r[i], b = r[i + 1];
      edges_.push_back({a, b, std::min(a.y, b.y), std::max(a.y, b.y)});
      max_span_ = std::max(max_span_, std::abs(a.y - b.y));
      vmin_ = std::min(vmin_, a.y);
      vmax_ = std::max(vmax_, a.y);
      umin_ = std::min(umin_, a.x);
    }
  };
  for (const auto& p : polygons) {
    add_ring(p.shell);
    for (const Ring& h : p.holes) add_ring(h);
  }
  std::sort(edges_.begin(), edges_.end(), [](const Edge& x, const Edge& y) { return x.lo < y.lo; });
}

std::vector<Interval> BandIndex::free_intervals(double v0, double v1) const {
  const double lo = v0 + kEps, hi = v1 - kEps, mid = (v0 + v1) / 2;
  std::vector<double> crossings;
  std::vector<Interval> blocked;
  // Edges that reach into [lo, hi]: their lo lies below hi and their hi above lo; with edges
  // sorted by lo, start where lo >= lo - max_span.
  auto first = std::lower_bound(edges_.begin(), edges_.end(), lo - max_span_,
                                [](const Edge& e, double v) { return e.lo < v; });
  for (auto it = first; it != edges_.end() && it->lo < hi; ++it) {
    const Edge& e = *it;
    if (e.hi <= lo) continue;  // ends below the band (or only touches it)
    const XY a = e.a, b = e.b;
    // Crossing of the band's middle line (half-open rule for vertices on the line).
    if ((a.y <= mid) != (b.y <= mid)) crossings.push_back(a.x + (mid - a.y) * (b.x - a.x) / (b.y - a.y));
    // The part of the edge inside the band blocks its u-extent.
    double ua = a.x, ub = b.x;
    if (a.y != b.y) {
      const double t0 = std::clamp((lo - a.y) / (b.y - a.y), 0.0, 1.0);
      const double t1 = std::clamp((hi - a.y) / (b.y - a.y), 0.0, 1.0);
      ua = a.x + t0 * (b.x - a.x);
      ub = a.x + t1 * (b.x - a.x);
    }
    if (ua > ub) std::swap(ua, ub);
    blocked.push_back({ua, ub});
  }
  std::sort(crossings.begin(), crossings.end());
  std::sort(blocked.begin(), blocked.end(), [](const Interval& x, const Interval& y) { return x.a < y.a; });
  std::vector<Interval> out;
  std::size_t k = 0;
  for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
    double start = crossings[i];
    const double end = crossings[i + 1];
    // Subtract the blocked intervals from [start, end].
    while (k < blocked.size() && blocked[k].b <= start) ++k;
    for (std::size_t j = k; j < blocked.size() && blocked[j].a < end; ++j) {
      if (blocked[j].a > start) out.push_back({start, blocked[j].a});
      start = std::max(start, blocked[j].b);
    }
    if (end > start) out.push_back({start, end});
  }
  return out;
}

std::vector<Table> pack_grid(const BandIndex& area, const TableShape& s, double u_phase, double v_phase,
                             bool per_interval, const Cancel& cancel) {
  std::vector<Table> tables;
  const double step = s.along_m + s.gap_m;
  const double u0 = area.umin() + u_phase;
  int row = 0;
  for (double v = area.vmin() + v_phase; v + s.depth_m <= area.vmax(); v += s.pitch_m, ++row) {
    cancel.check();
    int col_in_row = 0;
    for (const Interval& iv : area.free_intervals(v, v + s.depth_m)) {
      double u = per_interval ? iv.a : u0 + std::ceil((iv.a - u0) / step - 1e-9) * step;
      for (; u + s.along_m <= iv.b; u += step) {
        Table t;
        t.r = {u, v, u + s.along_m, v + s.depth_m};
        t.row = row;
        t.col = per_interval ? col_in_row++ : static_cast<int>(std::lround((u - u0) / step));
        t.modules = s.modules;
        t.strings = s.strings;
        tables.push_back(t);
      }
    }
  }
  return tables;
}

std::vector<Table> pack_tables(const BandIndex& area, const TableShape& s, bool optimize,
                               const Cancel& cancel) {
  // The common grid is anchored at the best of a few positions near the area's low corner, so that
  // a boundary a few millimetres off the axes does not cost a whole row or column. Boundary-hugging
  // packing tries finer row phases, and each interval needs no column phase.
  const int row_phases = optimize ? 16 : 4;
  const int col_phases = optimize ? 1 : 8;
  const double step = s.along_m + s.gap_m;
  std::vector<Table> best;
  for (int i = 0; i < row_phases; ++i)
    for (int j = 0; j < col_phases; ++j) {
      auto t = pack_grid(area, s, step * j / col_phases, s.pitch_m * i / row_phases, optimize, cancel);
      if (t.size() > best.size()) best = std::move(t);
    }
  return best;
}

}  // namespace tessaray::cloud::layout
