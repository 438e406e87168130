// What the energy model needs to know of each laid-out plot: its DC capacity, its mounting
// geometry, its AC capacity when known, and where it is.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cloud/energy/rows.hpp"

namespace tessaray::cloud::energy {

struct PlotPlant {
  int plot_index = 0;
  std::string name;
  double capacity_kwp = 0;
  bool tracker = false;
  double tilt_deg = 0;       // fixed tilt, or the tracker's maximum rotation
  double azimuth_deg = 180;  // fixed tables face the equator (180 in the north, 0 in the south)
  double gcr = 0.4;          // ground coverage ratio: collector width across the row ÷ row pitch
  RowGeometry rows;          // the collectors' width, pitch and height, and their bypass sections
  double ac_kw = 0;          // inverter AC capacity; 0 when unknown (no clipping)
  double latitude_deg = 0, longitude_deg = 0;  // the middle of the plot's boundary
};

// Fixed tables stand with their lower edge this high above the ground (the layout does not set it).
inline constexpr double fixed_table_clearance_m = 0.5;

// The rows of a plot: fixed tables are `rows_per_table` modules across (module length in
// portrait, width in landscape) at the layout's tilt and row pitch; trackers `modules_across`
// at the hub height (`tracker_height_m`) and the E-W pitch. A portrait module's bypass sections
// run along its length, so a shaded bottom cell row (1/12 of its length) takes its whole beam;
// in landscape each module is three sections of two cell rows across the row.
RowGeometry row_geometry(bool tracker, double tilt_deg, double row_pitch_m, const nlohmann::json& params);

// From a plot's figures in the layout result (`design_type`, `total_capacity_mwp`,
// `tilt_angle_deg`, `row_pitch_m`, `plant_ac_capacity_mw`), its boundary record (`coords` as
// [longitude, latitude] pairs, `name`) and the run's layout parameters. Nothing for a plot without
// capacity or position.
std::optional<PlotPlant> plot_plant(int plot_index, const nlohmann::json& figures,
                                    const nlohmann::json& boundary, const nlohmann::json& params);

}  // namespace tessaray::cloud::energy
