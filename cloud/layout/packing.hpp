// Scan-line packing: each row band is intersected once with the buildable area, giving the
// intervals along the row where a whole table depth fits, and tables are placed in those intervals.
#pragma once

#include <vector>

#include "cloud/geo/geos.hpp"
#include "cloud/layout/cancel.hpp"
#include "cloud/layout/model.hpp"
#include "cloud/layout/table_shape.hpp"

namespace tessaray::cloud::layout {

struct Interval {
  double a, b;
};

// The buildable area as a bag of edges, ready for band queries.
class BandIndex {
 public:
  explicit BandIndex(const std::vector<geo::Geos::PolygonRings>& polygons);
  // Maximal intervals [a, b] along u such that the rectangle [a, b] x [v0, v1] lies inside the area.
  std::vector<Interval> free_intervals(double v0, double v1) const;
  double vmin() const { return vmin_; }
  double vmax() const { return vmax_; }
  double umin() const { return umin_; }

 private:
  struct Edge {
    XY a, b;
    double lo, hi;  // v range
  };
  std::vector<Edge> edges_;  // sorted by lo
  double vmin_, vmax_, umin_, max_span_ = 0;
};

// Tables of `shape` inside the area, rows starting `v_phase` above the area's low end. With
// `per_interval` false, tables sit on one grid (columns aligned across rows) whose columns start
// `u_phase` after the area's low end; with it, each free interval is packed from its own start.
std::vector<Table> pack_grid(const BandIndex& area, const TableShape& shape, double u_phase, double v_phase,
                             bool per_interval, const Cancel& cancel);

// The packing of the layout. Without `optimize`: the common grid at the best of a few anchors.
// With it: the row phase is searched finely and each free interval is packed from its own start.
std::vector<Table> pack_tables(const BandIndex& area, const TableShape& shape, bool optimize,
                               const Cancel& cancel);

}  // namespace tessaray::cloud::layout
