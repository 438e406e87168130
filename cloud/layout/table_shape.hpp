// Tilt and row-pitch rules of fixed-tilt rows, and the footprint of a table or tracker.
#pragma once

#include <expected>
#include <string>

#include "cloud/layout/params.hpp"
#include "cloud/layout/settings.hpp"

namespace tessaray::cloud::layout {

// Tilt for a latitude when the user gives none: 0.76·|φ| + 3.1°, rounded to 0.1°, at most 45°.
double default_tilt_deg(double latitude_deg);

// Pitch (front edge to front edge) that keeps a row of slope length `slope_m` at tilt `tilt_deg`
// free of shade from the row in front between 09:00 and 15:00 solar time on the winter solstice.
double shade_free_pitch_m(double latitude_deg, double tilt_deg, double slope_m,
                          const EngineSettings& settings);

// What the packer needs: one table (or tracker) in the packing frame, and the spacing.
struct TableShape {
  double along_m = 0;  // extent along the row (u)
  double depth_m = 0;  // extent across the row on the ground (v)
  double gap_m = 0;    // gap between neighbours along the row
  double pitch_m = 0;  // distance between the starts of consecutive rows
  int modules = 0;
  int strings = 0;  // full strings per table
  int string_length = 0;
  double tilt_deg = 0;  // tilt (fixed) or maximum rotation (tracker)
};

// The table shape for these parameters at this latitude; an error when the rows would overlap or a
// table holds no full string.
std::expected<TableShape, std::string> table_shape(const Params& p, double latitude_deg,
                                                   const EngineSettings& settings);

// Modules per string on a 1500 V system from the module's Voc at the coldest design temperature;
// the settings' default when the module gives no Voc.
int string_length(const ModuleData& module, const EngineSettings& settings);

}  // namespace tessaray::cloud::layout
