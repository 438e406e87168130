// The energy assumptions of a run, read from its layout parameters with the form's defaults for
// every member that is absent.
#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace tessaray::cloud::energy {

// Sandia Array Performance Model module-temperature coefficients (King et al., SAND2004-3535,
// table 1): T_module = E·e^(a + b·WS) + T_ambient, T_cell = T_module + E/1000·ΔT.
struct SandiaCoefficients {
  double a, b, delta_t;
};
SandiaCoefficients sandia_coefficients(const std::string& mounting_type);

inline double sandia_module_temperature(double poa_w_m2, double ambient_c, double wind_m_s,
                                        const SandiaCoefficients& k) {
  return poa_w_m2 * std::exp(k.a + k.b * wind_m_s) + ambient_c;
}
inline double sandia_cell_temperature(double poa_w_m2, double ambient_c, double wind_m_s,
                                      const SandiaCoefficients& k) {
  return sandia_module_temperature(poa_w_m2, ambient_c, wind_m_s, k) + poa_w_m2 / 1000.0 * k.delta_t;
}

struct EnergyParams {
  double inverter_efficiency_pct = 97;
  double dc_cable_loss_pct = 1;
  double ac_cable_loss_pct = 1;
  double soiling_loss_pct = 2;
  double temperature_loss_pct = 6;  // the form's annual estimate; the hourly model replaces it
  double mismatch_loss_pct = 1;
  double shading_loss_pct = 1;  // obstacles and horizon; the rows' own shade is modelled
  double availability_pct = 99;
  double transformer_loss_pct = 1;
  double other_loss_pct = 2;
  double first_year_degradation_pct = 1;
  double annual_degradation_pct = 0.4;
  int plant_lifetime_years = 25;
  double combined_uncertainty_pct = 5;
  double p_exceedance[3] = {50, 75, 90};
  double ambient_temp_avg_c = 25;
  std::string sandia_mounting_type = "open_rack_glass_polymer";
  double sandia_wind_speed_m_s = 3;
  double mu_pmpp_pct_per_c = -0.35;
  double inverter_pnom_kw = 0;
  double ground_albedo = 0.25;
  std::string weather_source = "pvgis_api";

  // From the module.
  bool is_bifacial = false;
  double bifaciality_factor = 0.7;
  // How reflection at the glass is modelled: the module file's profile when the module has one
  // (`module.iam_profile`, [angle of incidence in degrees, modifier] pairs), else the physical
  // model; `none` (no reflection loss) only for checks against an open-field model.
  enum class Iam { physical, profile, none } iam = Iam::physical;
  std::vector<std::pair<double, double>> iam_profile;

  // The rear side of bifacial rows: the share of its light the mounting structure (rails, torque
  // tube) shades, and the mismatch its uneven light causes between cells.
  double rear_structure_shading_pct = 5;
  double rear_mismatch_pct = 3;
};

// Reads `energy` and `module` of checked layout parameters.
EnergyParams energy_params(const nlohmann::json& layout_params);

}  // namespace tessaray::cloud::energy
