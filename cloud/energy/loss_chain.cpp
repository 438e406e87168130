/*
 * Turns the energy sums of the model's steps into the JSON list shown as a loss chain. One pass in
 * Step order scales each sum to a year, compares it with the entry before it and appends it. The
 * labels come from a table indexed by the same step number.
 */
#include "cloud/energy/loss_chain.hpp"

#include <cmath>

namespace tessaray::cloud::energy {
namespace {

struct StepName {
  const char* name;
  const char* label;
  bool irradiation;
};

// Looked up by Step value, so the order must follow the enum. A forgotten entry would still
// compile and leave null names at the end.
constexpr std::array<StepName, step_count> names = {{
    {"horizontal_irradiation", "Global horizontal irradiation", true},
    {"plane_of_array", "Plane of array (open field)", true},
    {"row_shading", "Row shading and masking", true},
    {"incidence_angle", "Incidence angle (reflection)", true},
    {"rear_side", "Bifacial rear side", false},
    {"soiling", "Soiling", false},
    {"irradiance_temperature", "Irradiance level and temperature", false},
    {"mismatch", "Mismatch", false},
    {"other_shading", "Shading by obstacles and horizon", false},
    {"dc_cables", "DC cables", false},
    {"inverter", "Inverter efficiency", false},
    {"clipping", "Inverter clipping", false},
    {"ac_cables", "AC cables", false},
    {"transformer", "Transformer", false},
    {"other", "Other losses", false},
    {"availability", "Availability", false},
    {"degradation", "First-year degradation", false},
}};

// Rounded to a whole number of steps; dividing by the inverse keeps decimal steps exact in print.
double round_to(double v, double step) { return std::round(v / step) / (1 / step); }

}  // namespace

nlohmann::json loss_chain_json(const ChainSums& sums, double years, double first_year, double kwp,
                               bool bifacial) {
  using nlohmann::json;
  // The negated test also catches NaN; an empty series has zero years.
  if (!(years > 0)) years = 1;
  json out = json::array();
  double previous = 0;
  bool first = true;
  for (std::size_t i = 0; i < step_count; ++i) {
    // Skipping leaves `previous` untouched, so soiling is then compared with the incidence-angle
    // step.
    if (static_cast<Step>(i) == Step::rear_side && !bifacial) continue;
    double energy = sums[i] / years;
    // The simulation stores the availability sum here unchanged, so the factor is applied only
    // now: 0.98 gives a change of -2 %.
    if (static_cast<Step>(i) == Step::degradation) energy *= first_year;
    json step = {
        {"step", names[i].name},
        {"label", names[i].label},
        {"energy_kwh", round_to(energy, 0.1)},
        {"change_pct",
         first || !(previous > 0) ? json(nullptr) : json(round_to((energy / previous - 1) * 100, 0.001))}};
    if (names[i].irradiation) step["irradiation_kwh_m2"] = kwp > 0 ? round_to(energy / kwp, 0.01) : 0.0;
    out.push_back(std::move(step));
    // Keeps the unrounded energy, so print rounding does not leak into the next percentage.
    previous = energy;
    first = false;
  }
  return out;
}

}  // namespace tessaray::cloud::energy
