// The layout report: one A3 landscape PDF page with the plan view to scale (scale bar, north
// arrow, legend), the plant's figures, the energy figures and the loss diagram under the plan
// when the run has them, and a metadata block (project, run, dates, the parameters that shape the
// layout, the program's version). Vector drawing; the Geist font is embedded.
#pragma once

#include <optional>
#include <string>

#include "cloud/exports/drawing.hpp"
#include "cloud/exports/run_info.hpp"
#include "cloud/exports/summary.hpp"
#include "cloud/layout/quantities.hpp"

namespace tessaray::cloud::exports {

// The scale denominator of the plan (1:N) that fits the drawing on a page without the loss
// diagram (which takes a band off the plan's height): the smallest of 1, 2, 2.5 and 5 times a
// power of ten that does.
double plan_scale_denominator(const Drawing& drawing);

// Throws std::runtime_error when cairo fails. With `quantities`, a second page summarises them and
// the string sizing.
std::string write_pdf(const Drawing& drawing, const RunInfo& run, const std::optional<EnergyFigures>& energy,
                      const layout::BillOfQuantities* quantities = nullptr);

}  // namespace tessaray::cloud::exports
