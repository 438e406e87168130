// A read-only spatial index over geometries (the GEOS STR-tree): which items have an envelope
// meeting a given geometry's envelope. Keeps the pairwise searches of the reader (containment,
// assignment, overlaps) near n log n on sites of many shapes.
#pragma once

#include <cstddef>
#include <vector>

#include "cloud/geo/geos.hpp"

namespace tessaray::cloud::kmz {

class SpatialIndex {
 public:
  explicit SpatialIndex(const geo::Geos& g);
  ~SpatialIndex();
  SpatialIndex(const SpatialIndex&) = delete;
  SpatialIndex& operator=(const SpatialIndex&) = delete;

  // The geometry must outlive the index. Inserting after the first query is not allowed.
  void insert(const GEOSGeometry* geometry, std::size_t item);
  // Items whose envelopes meet the envelope of `geometry`, in ascending order.
  std::vector<std::size_t> query(const GEOSGeometry* geometry) const;

 private:
  const geo::Geos& g_;
  GEOSSTRtree* tree_;
};

}  // namespace tessaray::cloud::kmz
