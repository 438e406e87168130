// The loss chain of a plant: the annual energy after each step of the model, from the sunlight
// on the horizontal to the year-1 energy at the meter. Irradiation steps are expressed as the
// energy the plant's DC capacity would give at standard efficiency (kWh/m² × kWp), so that every
// step is in kWh and each ratio is that step's gain or loss.
#pragma once

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>

namespace tessaray::cloud::energy {

enum class Step : std::size_t {
  horizontal,       // global horizontal irradiation
  plane_of_array,   // transposed onto the plane, as in an open field
  rows,             // shade of the row in front (with its electrical effect) and the masked sky and ground
  incidence_angle,  // reflection at the glass
  rear_side,        // the bifacial rear's contribution (after its factors)
  soiling,
  temperature,  // irradiance level and cell temperature
  mismatch,
  other_shading,  // obstacles and horizon (`shading_loss_pct`)
  dc_cables,
  inverter,
  clipping,
  ac_cables,
  transformer,
  other,  // `other_loss_pct`
  availability,
  degradation,  // the first year's degradation: the year-1 energy
  count
};
inline constexpr std::size_t step_count = static_cast<std::size_t>(Step::count);

// Sums of each step over the weather series, kWh.
using ChainSums = std::array<double, step_count>;

// The chain as the result's `loss_chain`: one entry per step, in order, each with `step` (its
// name), `label`, `energy_kwh` (per year), `change_pct` (against the step before; null for the
// first) and, for the irradiation steps, `irradiation_kwh_m2`. Steps that do not apply to the
// plant (the rear of a monofacial module) are left out.
nlohmann::json loss_chain_json(const ChainSums& sums, double years_of_data, double first_year_factor,
                               double capacity_kwp, bool bifacial);

}  // namespace tessaray::cloud::energy
