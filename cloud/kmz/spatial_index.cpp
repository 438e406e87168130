/*
 * Stores item numbers in a GEOS tree by the envelope of their geometry and returns them as sorted
 * candidates, which callers must still test exactly.
 */
#include "cloud/kmz/spatial_index.hpp"

#include <algorithm>
#include <cstdint>

namespace tessaray::cloud::kmz {

SpatialIndex::SpatialIndex(const geo::Geos& g) : g_(g), tree_(GEOSSTRtree_create_r(g.handle(), 10)) {
  if (!tree_) throw geo::GeosError("spatial index: " + g.last_error());
}

SpatialIndex::~SpatialIndex() { GEOSSTRtree_destroy_r(g_.handle(), tree_); }

void SpatialIndex::insert(const GEOSGeometry* geometry, std::size_t item) {
  // Items travel as pointer-sized integers; index 0 must not look like a null pointer.
  GEOSSTRtree_insert_r(g_.handle(), tree_, geometry,
                       reinterpret_cast<void*>(static_cast<std::uintptr_t>(item + 1)));
}

std::vector<std::size_t> SpatialIndex::query(const GEOSGeometry* geometry) const {
  std::vector<std::size_t> out;
  GEOSSTRtree_query_r(
      g_.handle(), tree_, geometry,
      [](void* item, void* found) {
        // Takes back the 1 added by insert().
        static_cast<std::vector<std::size_t>*>(found)->push_back(reinterpret_cast<std::uintptr_t>(item) - 1);
      },
      &out);
  // The tree promises no order for its hits; sorting makes results repeatable, and the tie rule in
  // assign() depends on it.
  std::ranges::sort(out);
  return out;
}

}  // namespace tessaray::cloud::kmz
