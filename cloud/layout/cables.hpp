// Cable routes: DC from each string's table to its inverter (or combiner box), AC from each
// inverter (or box) to its ICR, both Manhattan routes along the rows and the gaps between them.
#pragma once

#include "cloud/layout/cancel.hpp"
#include "cloud/layout/model.hpp"
#include "cloud/layout/params.hpp"

namespace tessaray::cloud::layout {

// Fills plant.dc, plant.ac and plant.trench_m. `back_sign` is the side of the tables where the
// cables run (+1: towards +v); `gap_m` the gap between tables along a row.
void route_cables(Plant& plant, const Params& params, double back_sign, double gap_m, const Cancel& cancel);

// Length of the union of axis-parallel polylines: stretches shared by several routes count once.
double trench_length(const std::vector<CableRun>& runs);

}  // namespace tessaray::cloud::layout
