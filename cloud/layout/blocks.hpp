// Electrical blocks: tables split into ICR blocks of balanced capacity, one inverter control room
// per block, and the strings of each block gathered into string inverters (or combiner boxes and
// central inverters).
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "cloud/geo/geos.hpp"
#include "cloud/layout/cancel.hpp"
#include "cloud/layout/model.hpp"
#include "cloud/layout/params.hpp"
#include "cloud/layout/settings.hpp"
#include "cloud/layout/site.hpp"
#include "cloud/layout/table_shape.hpp"

namespace tessaray::cloud::layout {

// Splits the tables into `blocks` compact blocks of (nearly) equal table count by recursive
// bisection across the longer side; sets each table's `block`.
void assign_blocks(std::vector<Table>& tables, int blocks);

// One ICR per block, inside the buildable area near the block's centre, where it displaces the
// fewest tables; the tables it displaces are removed. Answers the ICRs, or an error when there is
// no room for one.
std::expected<std::vector<Icr>, std::string> place_icrs(const geo::Geos& geos, const Site& site,
                                                        std::vector<Table>& tables, int blocks,
                                                        const TableShape& shape,
                                                        const EngineSettings& settings, const Cancel& cancel);

// Groups each block's strings, in serpentine order along the rows, into inverters (or combiner
// boxes) of at most `max_strings_per_inverter` strings, each placed beside its middle table on the
// `back_sign` side (+1: towards +v). In central topology, boxes are grouped per block into central
// inverters of at most `max_smb_per_central_inv` boxes; answers their count.
int place_inverters(const geo::Geos& geos, const Site& site, Plant& plant, const Params& params,
                    const EngineSettings& settings, double back_sign, const Cancel& cancel);

}  // namespace tessaray::cloud::layout
