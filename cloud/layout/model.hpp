// The plant as the engine builds it, in the packing frame: metres in the plot's UTM zone, with the
// axes swapped for trackers so that in every case "rows" run along u and are stacked along v.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "cloud/geo/geos.hpp"

namespace tessaray::cloud::layout {

using geo::Ring;
using geo::XY;

struct Rect {
  double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  double cu() const { return (u0 + u1) / 2; }
  double cv() const { return (v0 + v1) / 2; }
  double area() const { return (u1 - u0) * (v1 - v0); }
  bool overlaps(const Rect& o) const { return u0 < o.u1 && o.u0 < u1 && v0 < o.v1 && o.v0 < v1; }
  Rect grown(double d) const { return {u0 - d, v0 - d, u1 + d, v1 + d}; }
  // Distance from a point to the rectangle (0 inside).
  double distance(XY p) const {
    const double du = std::max({u0 - p.x, 0.0, p.x - u1});
    const double dv = std::max({v0 - p.y, 0.0, p.y - v1});
    return std::hypot(du, dv);
  }
  // Largest distance from a point to the rectangle's corners.
  double farthest(XY p) const {
    const double du = std::max(std::abs(p.x - u0), std::abs(p.x - u1));
    const double dv = std::max(std::abs(p.y - v0), std::abs(p.y - v1));
    return std::hypot(du, dv);
  }
};

struct Table {
  Rect r;
  int row = 0;  // band index along v, from the low end
  int col = 0;  // position along its band
  int modules = 0;
  int strings = 0;
  int block = -1;  // ICR block
};

struct Inverter {  // a string inverter, or a string combiner box in central topology
  Rect r;
  int block = -1;
  int central = -1;          // central inverter it feeds (central topology)
  std::vector<int> strings;  // table index of each string it collects
};

struct Icr {
  Rect r;
  int tables = 0;
  double capacity_kwp = 0;
  int central_inverters = 0;
};

struct CableRun {
  Ring route;  // frame coordinates
  double length_m = 0;
  int from = 0;  // table (DC) or inverter (AC)
  int to = 0;    // inverter (DC) or ICR (AC)
};

struct Arrester {
  XY centre;
  int tables_covered = 0;
};

struct Plant {
  std::vector<Table> tables;
  std::vector<Icr> icrs;
  std::vector<Inverter> inverters;
  std::vector<CableRun> dc, ac;
  std::vector<Arrester> las;
  double trench_m = 0;
  int central_inverters = 0;
};

// Swaps the axes of the packing frame (trackers) or leaves them (fixed tilt).
inline XY to_frame(XY p, bool swap) { return swap ? XY{p.y, p.x} : p; }

}  // namespace tessaray::cloud::layout
