/*
 * Reads the loss chain from an energy result and draws it with cairo as a two-column bar diagram.
 * `loss_steps` checks and extracts the steps, `loss_diagram_height` tells the caller how much room
 * they need, and `draw_loss_diagram` paints them in that room. The last two share the row and
 * heading constants and the same split into columns, so they must change together.
 */
#include "cloud/exports/loss_diagram.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "cloud/exports/fonts.hpp"

namespace tessaray::cloud::exports {
namespace {

constexpr double heading_size = 10, text_size = 7.5, row_h = 10.5, heading_h = 24;

void show(cairo_t* cr, double x, double y, const std::string& s) {
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, s.c_str());
}

// Measures with the font face and size currently set on the context, so both must be set before
// the call.
double width_of(cairo_t* cr, const std::string& s) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.x_advance;
}

}  // namespace

// All or nothing: one step without a text label or a finite, non-negative energy empties the whole
// list. A missing or non-numeric change just leaves that step's change unset.
std::vector<LossStep> loss_steps(const nlohmann::json& r) {
  std::vector<LossStep> out;
  if (!r.is_object() || !r.contains("loss_chain") || !r["loss_chain"].is_array()) return out;
  for (const auto& s : r["loss_chain"]) {
    if (!s.is_object() || !s.contains("label") || !s["label"].is_string() || !s.contains("energy_kwh") ||
        !s["energy_kwh"].is_number())
      return {};
    LossStep step{s["label"].get<std::string>(), s["energy_kwh"].get<double>(), std::nullopt};
    if (!std::isfinite(step.energy_kwh) || step.energy_kwh < 0) return {};
    if (s.contains("change_pct") && s["change_pct"].is_number())
      step.change_pct = s["change_pct"].get<double>();
    out.push_back(std::move(step));
  }
  return out;
}

// Switches to GWh at one million kWh: 42.5e6 gives "42.50 GWh" and 999000 gives "999.00 MWh".
std::string energy_text(double kwh) {
  return kwh >= 1e6 ? fmt::format("{:.2f} GWh", kwh / 1e6) : fmt::format("{:.2f} MWh", kwh / 1e3);
}

std::string change_text(double pct) { return fmt::format("{}{:.2f} %", pct >= 0 ? "+" : "-", std::abs(pct)); }

double loss_diagram_height(const std::vector<LossStep>& steps) {
  if (steps.empty()) return 0;
  // The left column takes the odd step, so five steps need three rows: 24 + 3 * 10.5 = 55.5.
  return heading_h + static_cast<double>((steps.size() + 1) / 2) * row_h;
}

void draw_loss_diagram(cairo_t* cr, double x, double y, double w, const std::vector<LossStep>& steps) {
  if (steps.empty()) return;
  const Fonts& f = fonts();
  // Heading, as the report's others.
  y += 8;
  cairo_set_font_face(cr, f.semibold);
  cairo_set_font_size(cr, heading_size);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  show(cr, x, y, "Energy losses");
  y += 4;
  cairo_set_line_width(cr, 0.5);
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x + w, y);
  cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
  cairo_stroke(cr);
  // The 8 and 4 already added make up the 12 taken off here, so the heading uses exactly
  // `heading_h`.
  y += heading_h - 12;

  double top = 0;
  for (const auto& s : steps) top = std::max(top, s.energy_kwh);
  // If each energy is zero the bars are divided by 1 and come out empty, not undefined.
  if (!(top > 0)) top = 1;
  const std::size_t per_column = (steps.size() + 1) / 2;
  const double gap = 24, column_w = (w - gap) / 2;
  double previous = steps.front().energy_kwh;
  cairo_set_font_size(cr, text_size);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    const bool last = i + 1 == steps.size();
    // Steps run down the left column first, then down the right.
    const double cx = x + (i < per_column ? 0 : column_w + gap);
    const double cy = y + static_cast<double>(i % per_column) * row_h;
    const double bar_x = cx + column_w * 0.42, bar_w = column_w * 0.33;

    cairo_set_font_face(cr, last ? f.semibold : f.regular);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    std::string label = s.label;
    while (label.size() > 4 && width_of(cr, label) > bar_x - cx - 6) label.resize(label.size() - 1);
    show(cr, cx, cy, label);

    // Both lengths use the largest energy of the chain as full width, so bars can be compared
    // across the two columns.
    const double now = s.energy_kwh / top * bar_w, before = previous / top * bar_w;
    cairo_rectangle(cr, bar_x, cy - 6.5, now, 6.5);
    if (i < 2)
      cairo_set_source_rgb(cr, 0.96, 0.75, 0.25);  // sunlight
    else
      cairo_set_source_rgb(cr, 0.25, 0.45, 0.7);
    cairo_fill(cr);
    if (i > 0 && std::abs(before - now) > 0.05) {  // the part lost (red) or gained (green)
      // Spans the gap between this bar's end and the previous one's. A loss therefore shows beyond
      // the end of the bar, and a gain is painted over its last part.
      cairo_rectangle(cr, bar_x + std::min(now, before), cy - 6.5, std::abs(before - now), 6.5);
      if (now < before)
        cairo_set_source_rgb(cr, 0.86, 0.35, 0.3);
      else
        cairo_set_source_rgb(cr, 0.35, 0.7, 0.4);
      cairo_fill(cr);
    }

    const std::string value =
        i == 0 || !s.change_pct ? energy_text(s.energy_kwh)
                                : change_text(*s.change_pct) + (last ? "  " + energy_text(s.energy_kwh) : "");
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    show(cr, cx + column_w - width_of(cr, value), cy, value);
    // Carried over the column break, so the first step on the right is compared with the last on
    // the left.
    previous = s.energy_kwh;
  }
}

}  // namespace tessaray::cloud::exports
