// String sizing: whether a string of the plant's modules stays inside the module's and the
// inverter's voltage limits from the coldest sunny morning to the hottest afternoon of the site.
//
// A module's open-circuit voltage is highest when its cells are coldest: at sunrise the cells sit
// at the ambient temperature, so the coldest design point is the lowest ambient temperature with
// the sun up. Its MPP voltage is lowest when the cells are hottest. With the temperature
// coefficients β (%/°C, against 25 °C):
//   Voc(T) = Voc · (1 + β_Voc/100 · (T − 25)),  Vmp(T) = Vmp · (1 + β_Vmp/100 · (T − 25)).
// A string of N modules must keep N·Voc(T_min) at or below the module's maximum system voltage
// and the inverter's maximum DC input, N·Vmp(T_max) at or above the inverter's lowest MPP voltage
// and N·Vmp(T_min) at or below its highest.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessaray::cloud::layout {

struct DesignTemperatures {
  double min_ambient_c = -10;  // lowest ambient with the sun up: cells at ambient
  double max_cell_c = 70;      // highest cell temperature of the year
  bool from_weather = false;   // false: the defaults above
};

struct ModuleVolts {
  std::string name;
  double voc_v = 0, vmp_v = 0;
  std::optional<double> beta_voc_pct, beta_vmp_pct, v_max_system_v;
};

struct InverterVolts {
  std::string name;
  std::optional<double> vmpp_min_v, vmpp_max_v, vdc_max_v;
};

// Used when the module file lacks a value; each use is named in the result's `assumed`.
inline constexpr double assumed_beta_voc_pct = -0.28;
inline constexpr double assumed_beta_vmp_pct = -0.35;
inline constexpr double assumed_v_max_system_v = 1500;

struct StringSizingInput {
  std::optional<ModuleVolts> module;  // none: no module file was chosen
  std::optional<InverterVolts> inverter;
  int string_length = 0;  // modules per string the layout uses
  bool tracker = false;
  DesignTemperatures temperatures;
};

// The check, as the layout result's `string_sizing` member: `status` ("ok", "limits_broken" or
// "no_module_file"), `message`, the inputs, `min_modules_per_string` and `max_modules_per_string`
// (the allowed range; null when nothing fits), `string_voc_max_v`, `string_vmp_min_v`,
// `string_vmp_max_v`, and `broken`: one {limit, string_v, limit_v, message} per limit broken.
nlohmann::json size_strings(const StringSizingInput& input);

// The input from a run's checked parameters (their `electrical` member) and one plot's layout
// result (`string_length_modules`, `design_type`).
StringSizingInput string_sizing_input(const nlohmann::json& params, const nlohmann::json& plot,
                                      const DesignTemperatures& temperatures);

// The messages of the limits a `string_sizing` member says are broken, in order.
std::vector<std::string> broken_limit_messages(const nlohmann::json& string_sizing);

// "1,562" (a whole number with thousands commas) and "−4" (a minus sign, not a hyphen).
std::string volts_text(double v);
std::string celsius_text(double t);

}  // namespace tessaray::cloud::layout
