// Engine settings that the layout parameters do not carry: setbacks, equipment footprints and the
// electrical defaults. The defaults are the documented ones; a caller may pass its own.
#pragma once

namespace tessaray::cloud::layout {

struct EngineSettings {
  // Setbacks from the site's features (metres).
  double obstacle_setback_m = 2.0;     // clear strip around an obstacle area
  double water_setback_m = 5.0;        // clear strip around a water body
  double line_corridor_half_m = 10.0;  // half-width of the corridor along a line obstruction

  // Gap between neighbouring modules inside a table or tracker (metres).
  double module_gap_m = 0.02;

  // Electrical rules.
  double system_voltage_v = 1500.0;     // maximum DC system voltage
  double design_min_temp_c = -10.0;     // coldest cell temperature for the string-length rule
  double default_beta_voc_pct = -0.28;  // Voc temperature coefficient when the module gives none
  int default_string_length = 28;       // modules per string when the module's Voc is unknown

  // Equipment footprints (metres, along the rows x across the rows).
  double icr_length_m = 12.0;
  double icr_depth_m = 6.0;
  double icr_clearance_m = 2.0;    // tables give way to the ICR plus this clearance
  double inverter_length_m = 1.0;  // string inverter or combiner box
  double inverter_depth_m = 0.6;
  double inverter_clearance_m = 0.2;  // distance from the table edge

  // Lightning arresters.
  double la_mast_size_m = 1.0;  // square footprint of the mast
  double la_max_shift_m = 5.0;  // how far a mast may move off its lattice point
  int la_circle_segments = 64;  // vertices of the protection-circle polygon

  // Solar geometry of the row-pitch rule.
  double min_sun_elevation_deg = 5.0;  // floor for high latitudes
  double max_derived_pitch_m = 50.0;   // cap of the derived pitch
};

}  // namespace tessaray::cloud::layout
