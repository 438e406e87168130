// Layout parameters: checking a params object (defaults for absent members, ranges, types) and
// reading a checked object into the typed form the engine uses.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tessaray::cloud::layout {

// Checks `params` against the parameter ranges and types. Members that have a value for when they
// are absent get it; unknown members are dropped (except inside `module`). The error names the
// member, for example "module.length must be a number from 0.5 to 3".
std::expected<nlohmann::json, std::string> normalize_params(const nlohmann::json& params);

struct ModuleData {
  double length = 2.38;                // long side (m)
  double width = 1.13;                 // short side (m)
  double wattage = 580;                // Wp
  std::optional<double> voc_v;         // open-circuit voltage at STC, when the module gives it
  std::optional<double> beta_voc_pct;  // its temperature coefficient (%/°C)
};

struct Params {
  bool tracker = false;
  std::optional<double> tilt_angle, row_spacing, gcr;
  double perimeter_road_width = 6;
  ModuleData module;
  int modules_in_row = 28, rows_per_table = 2;
  bool table_portrait = true;
  double table_gap_ew = 1, table_gap_ns = 0;
  int max_strings_per_inverter = 20;
  bool central = false;
  int max_smb_per_central_inv = 10;
  bool enable_cable_calc = false;
  double ac_termination_allowance_m = 4, dc_per_string_allowance_m = 10;
  bool optimize_placement = false;
  double la_radius = 100, icr_block_mwp = 18;
  int tracker_modules_across = 1, tracker_strings_per_tracker = 2, tracker_modules_per_string = 28;
  bool tracker_portrait = true;
  double tracker_pitch_ew_m = 5.5, tracker_ns_gap_m = 2, tracker_max_angle_deg = 55, tracker_height_m = 1.5;
  double inverter_pnom_kw = 0;
};

// Reads a params object (checked first with normalize_params).
std::expected<Params, std::string> read_params(const nlohmann::json& params);

}  // namespace tessaray::cloud::layout
