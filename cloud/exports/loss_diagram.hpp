// The energy result's loss chain as the report and the share page show it: a waterfall of the
// annual energy from the sunlight on the horizontal to the year-1 energy, one bar per step.
#pragma once

#include <cairo.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessaray::cloud::exports {

struct LossStep {
  std::string label;
  double energy_kwh = 0;             // per year, after the step
  std::optional<double> change_pct;  // against the step before; none for the first
};

// The steps of the result's `loss_chain`; empty when it has none or any entry is malformed.
std::vector<LossStep> loss_steps(const nlohmann::json& energy_result);

// "159.31 GWh" from 1,000,000 kWh on, else "950.20 MWh".
std::string energy_text(double kwh);
// "-2.49 %", "+7.45 %".
std::string change_text(double pct);

// The height the diagram takes in the report, 0 without steps.
double loss_diagram_height(const std::vector<LossStep>& steps);

// Draws the diagram under a heading at (x, y), `width` wide: the steps in two columns, each a
// label, a bar of the energy after the step with the part lost (or gained) beside it, and the
// change; the first step shows its energy, the last its change and the year-1 energy.
void draw_loss_diagram(cairo_t* cr, double x, double y, double width, const std::vector<LossStep>& steps);

}  // namespace tessaray::cloud::exports
