// The hourly yield of a plant over a weather series.
//
// For each hour: the sun (NREL SPA) at the instant the hour's values stand for; the beam and
// diffuse parts (from the file, or split from GHI by Erbs); the Perez (1990) sky; for each plot
// geometry the light on its rows (row_light.hpp: the shade and masking of the row in front, the
// ground between the rows, the incidence-angle modifiers), trackers following the sun within
// their limit and backtracking; the rear side of bifacial modules (the same rows seen from the
// back, × bifaciality, less structure shading and rear mismatch); the cell temperature (Sandia);
// DC power with the module's power temperature coefficient; the DC losses (soiling, mismatch,
// shading by obstacles, DC cables); the inverter efficiency; clipping at the plot's inverter AC
// capacity when it is known; the AC losses (AC cables, transformer, other) and availability. The
// energy after each step is summed into the loss chain.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "cloud/energy/energy_params.hpp"
#include "cloud/energy/loss_chain.hpp"
#include "cloud/energy/plant.hpp"
#include "cloud/weather/weather_csv.hpp"

namespace tessaray::cloud::energy {

struct Site {
  double latitude_deg = 0, longitude_deg = 0, elevation_m = 0;
};

struct HourOut {
  std::int64_t stamp;  // the weather row's time
  double sun_time;     // the instant its values stand for
  double ghi;          // W/m²
  double poa;          // front plane-of-array irradiance in an open field, capacity-weighted, W/m²
  double ac_kwh;       // plant AC energy of the hour, before degradation
};

struct Simulation {
  std::vector<HourOut> hours;
  double years_of_data = 0;
  double capacity_kwp = 0;
  double ac_capacity_kw = 0;        // 0 when any plot's is unknown
  std::vector<double> plot_ac_kwh;  // per plot, whole series
  // Per calendar month, whole series: AC energy, plant reference yield Σ POA·kWp (kWh) and GHI.
  std::array<double, 12> month_ac_kwh{}, month_reference_kwh{}, month_ghi_kwh_m2{};
  double dc_stc_kwh = 0;  // DC energy at 25 °C cells (after DC losses)
  double dc_kwh = 0;      // DC energy at the modelled cell temperatures
  double unclipped_ac_kwh = 0;
  ChainSums chain{};  // whole series; the last step before the first-year degradation
};

// The site is where the sun is computed (one place for the whole plant).
Simulation simulate(const weather::Series& weather, const Site& site, const std::vector<PlotPlant>& plots,
                    const EnergyParams& params);

// The month (1 to 12) of a Unix time.
int month_of(std::int64_t unix_seconds);

}  // namespace tessaray::cloud::energy
