// The plant's figures, summed over the plots of a layout result the way the program shows them
// (capacity and counts summed; pitch, tilt, unit capacities and mounting from the first plot).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/exports/loss_diagram.hpp"

namespace tessaray::cloud::exports {

inline constexpr double acres_per_m2 = 0.000247105;

struct PlantSummary {
  int plots = 0;
  double total_mwp = 0;
  long long total_tables = 0;
  long long total_icrs = 0;
  double total_area_m2 = 0;
  double used_area_m2 = 0;
  double row_pitch_m = 0;
  double tilt_angle_deg = 0;
  long long total_modules = 0;
  long long string_inverters = 0;  // combiner boxes in central topology
  long long central_inverters = 0;
  long long arresters = 0;
  double dc_cable_m = 0;
  double ac_cable_m = 0;
  double ac_trench_m = 0;
  double inverter_capacity_kwp = 0;
  double central_inverter_capacity_kwp = 0;
  double plant_ac_mw = 0;
  bool central = false;
  bool tracker = false;

  double dc_ac_ratio() const { return plant_ac_mw > 0 ? total_mwp / plant_ac_mw : 0; }
  // Adds one plot's layout result.
  void add(const nlohmann::json& plot);
  // The figures under the program's names (totalMwp, totalTables, ...), and back.
  nlohmann::json to_json() const;
  static PlantSummary from_json(const nlohmann::json& figures);
};

// The figures as label and text, in the order the report and the public page show them; rows
// that do not apply (a zero cable length, the other topology's capacity) are left out.
struct FigureRow {
  std::string label, value;
};
std::vector<FigureRow> figure_rows(const PlantSummary& summary);

// The figures of an energy result that the report shows, when it has them.
struct EnergyFigures {
  double year_1_kwh = 0;
  std::optional<double> p50_kwh, p90_kwh, specific_yield;
  std::vector<LossStep> loss_chain;
};
std::optional<EnergyFigures> energy_figures(const nlohmann::json* energy_result);

// Text forms shared by the report and the share page.
std::string fixed(double value, int decimals);  // "12.35"
std::string grouped(long long value);           // "12,345"
std::string length_text(double metres);         // "1.23 km" or "999 m"

}  // namespace tessaray::cloud::exports
