// What string sizing needs of the chosen module and inverter files, as the run's parameters carry
// it (`electrical.module`, `electrical.inverter`): the voltages and their temperature
// coefficients, in the engine's snake_case and units.
#pragma once

#include <nlohmann/json.hpp>

namespace tessaray::cloud::hardware {

// From a module file's record values: {"name", "voc_v", "vmp_v", "beta_voc_pct_per_c",
// "beta_vmp_pct_per_c", "v_max_system_v"}. The Voc coefficient is the file's mV/°C over its Voc;
// the MPP voltage's coefficient is taken as the power coefficient (the MPP current barely moves
// with temperature). A value the file lacks is left out; null when the file gives no Voc or Vmp.
nlohmann::json module_electrical(const nlohmann::json& values);

// From an inverter file's record values: {"name", "vmpp_min_v", "vmpp_max_v", "vdc_max_v"}, a
// value the file lacks left out; null when it gives none of the three.
nlohmann::json inverter_electrical(const nlohmann::json& values);

}  // namespace tessaray::cloud::hardware
