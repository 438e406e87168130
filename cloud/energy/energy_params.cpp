/*
 * Turns a run's JSON parameters into a fully populated `EnergyParams`. It starts from the struct's
 * defaults and overwrites a member only when the JSON holds a value of the right type, so bad
 * input falls back silently instead of raising an error. Apart from the plant lifetime and the
 * reflection profile, values are not range-checked here. The mounting type stays a string, which
 * callers pass to the coefficient lookup when they need cell temperatures.
 */
#include "cloud/energy/energy_params.hpp"

#include <cmath>

namespace tessaray::cloud::energy {
namespace {

// Leaves `out` untouched when the key is absent, not a number or not finite, which is how defaults
// survive. `contains` must come first, since `[]` on a const object requires the key to exist.
void number(const nlohmann::json& o, const char* key, double& out) {
  if (o.is_object() && o.contains(key) && o[key].is_number() && std::isfinite(o[key].get<double>()))
    out = o[key].get<double>();
}

// A usable profile: at least two points, angles from 0 to 90 in increasing order, modifiers from 0
// to 1.5, the first at 0° above 0. Anything else is ignored (the physical model is used).
std::vector<std::pair<double, double>> iam_profile(const nlohmann::json& module) {
  std::vector<std::pair<double, double>> out;
  if (!module.is_object() || !module.contains("iam_profile") || !module["iam_profile"].is_array()) return out;
  for (const auto& point : module["iam_profile"]) {
    if (!point.is_array() || point.size() != 2 || !point[0].is_number() || !point[1].is_number()) return {};
    const double angle = point[0].get<double>(), value = point[1].get<double>();
    // NaN needs its own test because it would pass every comparison. Equal angles are refused too,
    // so {0, 1}, {60, 0.96}, {60, 0.5} discards the whole profile, not just the last point.
    if (!std::isfinite(angle) || !std::isfinite(value) || angle < 0 || angle > 90 || value < 0 ||
        value > 1.5 || (!out.empty() && angle <= out.back().first))
      return {};
    out.emplace_back(angle, value);
  }
  // `profile_iam` divides by the value at 0°, so that value must be positive.
  if (out.size() < 2 || out.front().first != 0 || !(out.front().second > 0)) return {};
  return out;
}

}  // namespace

// At 1000 W/m² and 3 m/s the fallback row puts the cell about 25.7 °C above ambient (22.7 for the
// module plus 3), the insulated row about 52.5 °C.
SandiaCoefficients sandia_coefficients(const std::string& mounting_type) {
  if (mounting_type == "open_rack_glass_glass") return {-3.47, -0.0594, 3};
  if (mounting_type == "close_mount_glass_glass") return {-2.98, -0.0471, 1};
  if (mounting_type == "insulated_back_glass_polymer") return {-2.81, -0.0455, 0};
  return {-3.56, -0.075, 3};  // open_rack_glass_polymer, and anything unknown
}

EnergyParams energy_params(const nlohmann::json& params) {
  EnergyParams p;
  // The conditional yields a temporary copy whose life the reference extends to the end of the
  // function. A missing section becomes null, which the reads below treat as having no keys.
  const auto& e =
      params.is_object() && params.contains("energy") ? params["energy"] : nlohmann::json(nullptr);
  number(e, "inverter_efficiency_pct", p.inverter_efficiency_pct);
  number(e, "dc_cable_loss_pct", p.dc_cable_loss_pct);
  number(e, "ac_cable_loss_pct", p.ac_cable_loss_pct);
  number(e, "soiling_loss_pct", p.soiling_loss_pct);
  number(e, "temperature_loss_pct", p.temperature_loss_pct);
  number(e, "mismatch_loss_pct", p.mismatch_loss_pct);
  number(e, "shading_loss_pct", p.shading_loss_pct);
  number(e, "availability_pct", p.availability_pct);
  number(e, "transformer_loss_pct", p.transformer_loss_pct);
  number(e, "other_loss_pct", p.other_loss_pct);
  number(e, "first_year_degradation_pct", p.first_year_degradation_pct);
  number(e, "annual_degradation_pct", p.annual_degradation_pct);
  double years = p.plant_lifetime_years;
  number(e, "plant_lifetime_years", years);
  // Rounded to the nearest year and held to at least 1: 24.6 becomes 25, and 0 becomes 1.
  p.plant_lifetime_years = std::max(1, static_cast<int>(std::lround(years)));
  number(e, "combined_uncertainty_pct", p.combined_uncertainty_pct);
  number(e, "p1_exceedance", p.p_exceedance[0]);
  number(e, "p2_exceedance", p.p_exceedance[1]);
  number(e, "p3_exceedance", p.p_exceedance[2]);
  number(e, "ambient_temp_avg_c", p.ambient_temp_avg_c);
  if (e.is_object() && e.contains("sandia_mounting_type") && e["sandia_mounting_type"].is_string())
    p.sandia_mounting_type = e["sandia_mounting_type"];
  number(e, "sandia_wind_speed_m_s", p.sandia_wind_speed_m_s);
  number(e, "mu_pmpp_pct_per_c", p.mu_pmpp_pct_per_c);
  number(e, "inverter_pnom_kw", p.inverter_pnom_kw);
  number(e, "ground_albedo", p.ground_albedo);
  if (e.is_object() && e.contains("weather_source") && e["weather_source"].is_string())
    p.weather_source = e["weather_source"];
  const auto& m =
      params.is_object() && params.contains("module") ? params["module"] : nlohmann::json(nullptr);
  if (m.is_object() && m.contains("is_bifacial") && m["is_bifacial"].is_boolean())
    p.is_bifacial = m["is_bifacial"];
  number(m, "bifaciality_factor", p.bifaciality_factor);
  p.iam_profile = iam_profile(m);
  // Set only with a non-empty profile, because `profile_iam` returns 1 for an empty one and
  // reflection losses would vanish.
  if (!p.iam_profile.empty()) p.iam = EnergyParams::Iam::profile;
  return p;
}

}  // namespace tessaray::cloud::energy
