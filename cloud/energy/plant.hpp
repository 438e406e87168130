// What the energy model needs to know of each laid-out plot: its DC capacity, its mounting
// geometry, its AC capacity when known, and where it is.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tessaray::cloud::energy {

struct PlotPlant {
  int plot_index = 0;
  std::string name;
  double capacity_kwp = 0;
  bool tracker = false;
  double tilt_deg = 0;       // fixed tilt, or the tracker's maximum rotation
  double azimuth_deg = 180;  // fixed tables face the equator (180 in the north, 0 in the south)
  double gcr = 0.4;          // ground coverage ratio: collector width across the row ÷ row pitch
  double ac_kw = 0;          // inverter AC capacity; 0 when unknown (no clipping)
  double latitude_deg = 0, longitude_deg = 0;  // the middle of the plot's boundary
};

// From a plot's figures in the layout result (`design_type`, `total_capacity_mwp`,
// `tilt_angle_deg`, `row_pitch_m`, `plant_ac_capacity_mw`), its boundary record (`coords` as
// [longitude, latitude] pairs, `name`) and the run's layout parameters. Nothing for a plot without
// capacity or position.
std::optional<PlotPlant> plot_plant(int plot_index, const nlohmann::json& figures,
                                    const nlohmann::json& boundary, const nlohmann::json& params);

}  // namespace tessaray::cloud::energy
