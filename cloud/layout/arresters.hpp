// Lightning arresters: masts on a hexagonal (triangular) lattice, the thinnest covering of the plane
// by circles, with the lattice phase searched for the fewest masts that touch a table. Masts stand
// on the plot's own land (roads allowed), never on a table; a table the lattice leaves uncovered
// gets a mast of its own where one may stand.
#pragma once

#include "cloud/geo/geos.hpp"
#include "cloud/layout/cancel.hpp"
#include "cloud/layout/model.hpp"
#include "cloud/layout/settings.hpp"
#include "cloud/layout/site.hpp"

namespace tessaray::cloud::layout {

// Places the arresters of protection radius `radius_m` so that the union of their circle polygons
// covers every table; fills plant.las.
void place_arresters(const geo::Geos& geos, const Site& site, Plant& plant, double radius_m,
                     const EngineSettings& settings, const Cancel& cancel);

// The protection circle as the polygon written to the document (vertices on the circle).
Ring circle_ring(XY centre, double radius_m, int segments);

}  // namespace tessaray::cloud::layout
