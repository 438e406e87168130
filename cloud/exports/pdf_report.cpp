/*
 * Composes the report as a PDF that cairo streams into a string. The plan's box is settled first,
 * because the loss diagram's band shortens it and the scale follows from the box. The plan, frame,
 * north arrow and scale bar are then drawn from that box and scale. The right-hand column is
 * filled from top to bottom through one Page object, whose cursor each section moves on. The
 * quantities page comes last if asked for, and the string is complete only once the surface is
 * finished.
 */
#include "cloud/exports/pdf_report.hpp"

#include <cairo-pdf.h>
#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <tessaray/settings.hpp>
#include <vector>

#include "cloud/exports/fonts.hpp"
#include "cloud/exports/pdf_quantities.hpp"
#include "cloud/exports/plan_view.hpp"

namespace tessaray::cloud::exports {
namespace {

using nlohmann::json;

// A3 landscape in points (1/72 inch).
constexpr double page_w = 1190.55, page_h = 841.89;
constexpr double margin = 28;
constexpr double column_w = 300;  // the figures and metadata on the right
// One point is 1/72 inch, about 0.353 mm; this turns paper lengths into metres for the scale.
constexpr double metres_per_point = 0.0254 / 72;
constexpr double text_size = 8.5, line_h = 12.5;

// The plan's frame on a page without the energy loss diagram.
const Box page_plan_box{margin, margin, page_w - 3 * margin - column_w, page_h - 2 * margin - 36};

// Starts at the power of ten at or below v and tries its multiples in rising order, so the first
// hit is the smallest: 1830 gives 2000, and 6200 passes 5000 and gives 10000. v must be above zero
// for the logarithm.
double nice_at_least(double v) {
  double p = std::pow(10.0, std::floor(std::log10(v)));
  for (;;) {
    // The tolerance keeps a value that rounding has pushed a hair over 2000 from jumping to 2500.
    for (double f : {1.0, 2.0, 2.5, 5.0})
      if (f * p >= v * (1 - 1e-9)) return f * p;
    p *= 10;
  }
}

// The factors rise, so the last one that fits is the largest: 340 gives 250. Like its counterpart
// it needs v above zero.
double nice_at_most(double v) {
  double p = std::pow(10.0, std::floor(std::log10(v)));
  double best = p;
  for (double f : {1.0, 2.0, 2.5, 5.0})
    if (f * p <= v) best = f * p;
  return best;
}

// Whole numbers with grouping, others with up to three decimals ("2.38").
std::string number_text(double v) {
  // Values within 1e-9 of a whole number count as whole, so floating point noise doesn't bring out
  // decimals.
  if (std::abs(v - std::round(v)) < 1e-9) return grouped(std::llround(v));
  return fmt::format("{}", std::round(v * 1000) / 1000);
}

// Wraps the cairo context with the fonts and the right-hand column's cursor: `x` and `w` are its
// left edge and width, `y` the next baseline. Measuring uses the font set last, so font() comes
// before width_of() and fitted().
class Page {
 public:
  explicit Page(cairo_t* cr) : cr_(cr), f_(fonts()) {}

  void font(bool bold, double size) {
    cairo_set_font_face(cr_, bold ? f_.semibold : f_.regular);
    cairo_set_font_size(cr_, size);
  }
  double width_of(const std::string& s) {
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    return e.x_advance;
  }
  void text(double x, double y, const std::string& s) {
    cairo_move_to(cr_, x, y);
    cairo_show_text(cr_, s.c_str());
  }
  void colour(double grey) { cairo_set_source_rgb(cr_, grey, grey, grey); }

  // A text cut to fit `width` (with an ellipsis).
  std::string fitted(std::string s, double width) {
    if (width_of(s) <= width) return s;
    // Ends at the latest with an empty text, which leaves the ellipsis alone.
    while (!s.empty() && width_of(s + "…") > width) {
      // Continuation bytes and then a lead byte go too, so the cut never ends inside a UTF-8
      // character, which cairo would reject. For a final "é" (C3 A9) both bytes go in one pass.
      s.pop_back();
      while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
      if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
    }
    return s + "…";
  }

  // The right-hand column: headings and label/value rows.
  double x = 0, y = 0, w = 0;
  void heading(const std::string& s) {
    y += 8;
    font(true, 10);
    colour(0.1);
    text(x, y, s);
    y += 4;
    cairo_set_line_width(cr_, 0.5);
    cairo_move_to(cr_, x, y);
    cairo_line_to(cr_, x + w, y);
    colour(0.7);
    cairo_stroke(cr_);
    y += line_h;
  }
  // The value is cut to 62 % of the column, 186 of its 300 points, and measured in the semibold
  // font it is drawn in. The label is drawn at full length.
  void row(const std::string& label, const std::string& value) {
    font(false, text_size);
    colour(0.4);
    text(x, y, label);
    font(true, text_size);
    colour(0.1);
    const std::string v = fitted(value, w * 0.62);
    text(x + w - width_of(v), y, v);
    y += line_h;
  }

  cairo_t* cr_;
  const Fonts& f_;
};

// Tells a missing key ("—") from one stored as null ("auto"). The unit is added to numbers only,
// so "auto m" can't appear.
std::string param_text(const json& params, const char* key, const char* unit = "") {
  if (!params.is_object() || !params.contains(key)) return "—";
  const json& v = params[key];
  if (v.is_null()) return "auto";
  if (v.is_boolean()) return v.get<bool>() ? "on" : "off";
  if (v.is_number()) return number_text(v.get<double>()) + unit;
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

void figures(Page& p, const PlantSummary& s) {
  p.heading("Plant");
  for (const FigureRow& r : figure_rows(s)) p.row(r.label, r.value);
}

void energy_rows(Page& p, const EnergyFigures& e) {
  p.heading("Energy");
  // From 1,000,000 kWh the figure is in GWh: 1,000,000 gives "1.00 GWh / yr" and 950,200 gives
  // "950.20 MWh / yr".
  if (e.year_1_kwh >= 1e6)
    p.row("Year-1 energy", fixed(e.year_1_kwh / 1e6, 2) + " GWh / yr");
  else
    p.row("Year-1 energy", fixed(e.year_1_kwh / 1e3, 2) + " MWh / yr");
  if (e.p50_kwh) p.row("P50", fixed(*e.p50_kwh / 1e6, 2) + " GWh");
  if (e.p90_kwh) p.row("P90", fixed(*e.p90_kwh / 1e6, 2) + " GWh");
  if (e.specific_yield) p.row("Specific yield", fmt::format("{} kWh/kWp", std::llround(*e.specific_yield)));
}

void metadata(Page& p, const Drawing& d, const RunInfo& run) {
  p.heading("Run");
  p.row("Project", run.project_name.empty() ? "—" : run.project_name);
  // A run number of zero or less is left out and the name stands alone.
  p.row("Run", run.number > 0 ? fmt::format("#{} {}", run.number, run.run_name) : run.run_name);
  if (!run.created_at.empty()) p.row("Created", run.created_at);
  if (!run.completed_at.empty()) p.row("Completed", run.completed_at);
  p.row("Plots", std::to_string(d.summary.plots));

  // An empty object stands in for parameters that aren't an object, since value() would throw on
  // them; the rows then show dashes or their defaults. It is static so that the reference below
  // can bind to it without a copy.
  static const json no_params = json::object();
  const json& prm = run.params.is_object() ? run.params : no_params;
  p.heading("Parameters");
  // Selects which block of rows follows: tracker parameters, or the table's with tilt and row
  // spacing. Any other or absent design type counts as fixed tilt.
  const bool tracker = prm.value("design_type", "") == "single_axis_tracker";
  p.row("Mounting", tracker ? "single-axis trackers" : "fixed tilt");
  if (prm.contains("module") && prm["module"].is_object()) {
    const json& m = prm["module"];
    p.row("Module", fmt::format("{} Wp, {} × {} m", param_text(m, "wattage"), param_text(m, "length"),
                                param_text(m, "width")));
  }
  if (tracker) {
    p.row("Tracker",
          fmt::format("{} strings × {} modules, {} across", param_text(prm, "tracker_strings_per_tracker"),
                      param_text(prm, "tracker_modules_per_string"),
                      param_text(prm, "tracker_modules_across")));
    p.row("E-W pitch (set)", param_text(prm, "tracker_pitch_ew_m", " m"));
  } else if (prm.contains("table") && prm["table"].is_object()) {
    const json& t = prm["table"];
    p.row("Table", fmt::format("{} × {} modules, {}", param_text(t, "modules_in_row"),
                               param_text(t, "rows_per_table"), param_text(t, "orientation")));
    p.row("Tilt (set)", param_text(prm, "tilt_angle", "°"));
    p.row("Row spacing / GCR", param_text(prm, "row_spacing", " m") + " / " + param_text(prm, "gcr"));
  }
  p.row("Perimeter road", param_text(prm, "perimeter_road_width", " m"));
  p.row("Topology",
        prm.value("design_mode", "") == "central_inverter" ? "central inverters" : "string inverters");
  p.row("Max strings per inverter", param_text(prm, "max_strings_per_inverter"));
  p.row("Arrester radius", param_text(prm, "la_radius", " m"));
  p.row("Cable calculation", param_text(prm, "enable_cable_calc"));
  p.row("Coordinates", fmt::format("UTM {}{} (EPSG:{})", d.utm_zone, d.south ? 'S' : 'N', d.epsg()));
}

// Lists the layers that have shapes, two to a line. The cursor moves down after the right-hand
// entry, and once more at the end if the last line is half full.
void legend(Page& p, const Drawing& d) {
  p.heading("Legend");
  double col = 0;
  for (std::size_t l = 0; l < layer_count; ++l) {
    if (d.layers[l].size() == 0) continue;
    const LayerStyle& s = style_of(static_cast<Layer>(l));
    const double x = p.x + col * p.w / 2;
    cairo_rectangle(p.cr_, x, p.y - 7, 12, 7);
    // A layer without fill gets a fully transparent swatch, so only its outline shows.
    cairo_set_source_rgba(p.cr_, s.r, s.g, s.b, s.fill_alpha > 0 ? s.fill_alpha : 0);
    // Keeps the rectangle as the current path for the stroke that follows.
    cairo_fill_preserve(p.cr_);
    cairo_set_source_rgb(p.cr_, s.r, s.g, s.b);
    cairo_set_line_width(p.cr_, 0.8);
    cairo_stroke(p.cr_);
    p.font(false, text_size);
    p.colour(0.25);
    p.text(x + 17, p.y, std::string(s.title));
    if (col == 1) p.y += line_h;
    col = col == 0 ? 1 : 0;
  }
  if (col == 1) p.y += line_h;
}

void scale_bar(Page& p, const Box& plan_box, double scale, double k) {
  // The bar is the largest round length within 30 % of the plan's width. At 1:2000, k is about
  // 1.417 points per metre, so a box 806.55 wide allows 170.7 m and the bar stands for 100 m.
  const double bar_m = nice_at_most(plan_box.w * 0.3 / k);
  const double x0 = plan_box.x, y0 = plan_box.y + plan_box.h + 14;
  cairo_t* cr = p.cr_;
  cairo_set_line_width(cr, 0.6);
  // Four quarters, dark and white in turn; the labels below mark the start, the middle and the
  // end.
  for (int i = 0; i < 4; ++i) {
    cairo_rectangle(cr, x0 + i * bar_m / 4 * k, y0, bar_m / 4 * k, 4);
    p.colour(i % 2 ? 1.0 : 0.15);
    cairo_fill_preserve(cr);
    p.colour(0.15);
    cairo_stroke(cr);
  }
  p.font(false, 7.5);
  p.colour(0.2);
  for (int i = 0; i <= 4; i += 2) {
    const std::string t = number_text(bar_m * i / 4) + (i == 4 ? " m" : "");
    // The first label starts at the bar's edge, the others are centred on their marks.
    p.text(x0 + i * bar_m / 4 * k - (i == 0 ? 0 : p.width_of(t) / 2), y0 + 14, t);
  }
  p.font(true, 8.5);
  p.text(x0 + bar_m * k + 24, y0 + 6, "Scale 1:" + grouped(std::llround(scale)) + " (A3)");
}

// The left half is filled and the right half only outlined. The arrow isn't rotated, which is
// right only because the plan is drawn with grid north up.
void north_arrow(Page& p, const Box& plan_box) {
  cairo_t* cr = p.cr_;
  const double cx = plan_box.x + plan_box.w - 22, top = plan_box.y + 12;
  cairo_move_to(cr, cx, top + 14);
  cairo_line_to(cr, cx - 7, top + 34);
  cairo_line_to(cr, cx, top + 28);
  cairo_close_path(cr);
  p.colour(0.15);
  cairo_fill(cr);
  cairo_move_to(cr, cx, top + 14);
  cairo_line_to(cr, cx + 7, top + 34);
  cairo_line_to(cr, cx, top + 28);
  cairo_close_path(cr);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  p.font(true, 11);
  p.text(cx - p.width_of("N") / 2, top + 10, "N");
}

double scale_denominator(const Drawing& d, const Box& plan_box) {
  const auto e = d.extent();
  // Sides below one metre count as one metre, so an extent of no width or height still gives a
  // positive value for the logarithm in nice_at_least().
  const double w = std::max(e.width(), 1.0), h = std::max(e.height(), 1.0);
  // Paper metres per ground metre must let the drawing fit the box.
  const double fit =
      std::max(w / (plan_box.w * 0.96 * metres_per_point), h / (plan_box.h * 0.96 * metres_per_point));
  // The tighter side decides. A drawing of 500 × 300 m in a box of 806.55 × 749.89 points needs
  // 1:1831 for its width and 1:1181 for its height, which becomes 1:2000.
  return nice_at_least(fit);
}

}  // namespace

// Uses the full box, so write_pdf() can arrive at a larger denominator when the loss diagram
// shortens the plan.
double plan_scale_denominator(const Drawing& d) { return scale_denominator(d, page_plan_box); }

std::string write_pdf(const Drawing& d, const RunInfo& run, const std::optional<EnergyFigures>& energy,
                      const layout::BillOfQuantities* quantities) {
  std::string pdf;
  // Cairo writes into `pdf` through the pointer given here, so the string is declared first and
  // outlives the surface.
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_pdf_surface_create_for_stream(append_to_string, &pdf, page_w, page_h), cairo_surface_destroy);
  const std::string title = (run.project_name.empty() ? std::string("Layout") : run.project_name) +
                            (run.run_name.empty() ? "" : " - " + run.run_name);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT, "Solar plant layout report");
  const std::string creator = fmt::format("{} {}", settings::product_name, settings::version);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, creator.c_str());
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> owner(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = owner.get();
  Page p(cr);

  // Plan view, framed; the energy loss diagram, when there is one, takes a band at the bottom.
  const std::vector<LossStep> no_losses;
  const auto& losses = energy ? energy->loss_chain : no_losses;
  // Without steps the band is zero and the plan keeps its full height.
  const double band = losses.empty() ? 0 : loss_diagram_height(losses) + 4;
  const Box plan_box{page_plan_box.x, page_plan_box.y, page_plan_box.w, page_plan_box.h - band};
  // The 36 points skipped below the plan hold the scale bar and the coordinate system's line.
  draw_loss_diagram(cr, plan_box.x, plan_box.y + plan_box.h + 36, plan_box.w, losses);
  // Must use the shortened box, or the plan could be drawn too large for it and be clipped.
  const double scale = scale_denominator(d, plan_box);
  const double k = 1 / (scale * metres_per_point);  // points per ground metre
  draw_plan(cr, d, plan_box, k, 1.0);
  // Drawn after the plan, so that the layers don't cover the frame.
  cairo_rectangle(cr, plan_box.x, plan_box.y, plan_box.w, plan_box.h);
  cairo_set_line_width(cr, 0.7);
  p.colour(0.55);
  cairo_stroke(cr);
  north_arrow(p, plan_box);
  scale_bar(p, plan_box, scale, k);
  p.font(false, 7.5);
  p.colour(0.35);
  const std::string crs = fmt::format("{} (EPSG:{}), metres; grid north up", d.crs_name(), d.epsg());
  p.text(plan_box.x + plan_box.w - p.width_of(crs), plan_box.y + plan_box.h + 18, crs);

  // Right-hand column.
  p.x = page_w - margin - column_w;
  p.w = column_w;
  p.y = margin + 14;
  p.font(true, 16);
  p.colour(0.05);
  p.text(p.x, p.y, p.fitted(run.project_name.empty() ? "Solar layout" : run.project_name, p.w));
  p.y += 16;
  p.font(false, 9.5);
  p.colour(0.35);
  p.text(p.x, p.y, p.fitted("Layout report" + (run.run_name.empty() ? "" : " — " + run.run_name), p.w));
  p.y += 6;
  figures(p, d.summary);
  if (energy) energy_rows(p, *energy);
  metadata(p, d, run);
  legend(p, d);

  p.font(false, 7.5);
  p.colour(0.45);
  p.text(p.x, page_h - margin, "Generated by " + creator);

  // Ends the first page; without it the quantities would be drawn over the plan.
  cairo_show_page(cr);
  if (quantities) quantities_page(cr, page_w, page_h, *quantities, run);
  // The context is released first, then finishing the surface writes the rest of the document into
  // `pdf`.
  owner.reset();
  cairo_surface_finish(surface.get());
  // A surface keeps its first error, so one check after finishing also catches failures from
  // earlier writes.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("the PDF could not be written: ") +
                             cairo_status_to_string(cairo_surface_status(surface.get())));
  return pdf;
}

}  // namespace tessaray::cloud::exports
