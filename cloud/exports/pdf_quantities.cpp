/*
 * Draws the report's quantities page in one pass over a cairo context that the caller owns. A
 * small writer keeps a vertical cursor, and each heading or row prints at it and moves it down.
 * The left column lists the plant's lines. The cursor then returns to the same top for the right
 * column, where the string sizing check comes first and the plots follow wherever it ended. Text
 * is measured in the font set last, so the font must be chosen before anything is right-aligned.
 */
#include "cloud/exports/pdf_quantities.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "cloud/exports/fonts.hpp"
#include "cloud/layout/string_sizing.hpp"

namespace tessaray::cloud::exports {
namespace {

using nlohmann::json;

constexpr double margin = 28, size = 8.5, line = 12.5;

// Formats the absolute value and puts the sign back at the end, so the comma count sees digits
// only: -12345.6 with one decimal gives "-12,345.6".
std::string grouped(double v, int decimals) {
  std::string text = fmt::format("{:.{}f}", std::abs(v), decimals);
  const auto dot = text.find('.');
  std::string whole = text.substr(0, dot), out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left: for "12345" that is at i = 2,
    // with three to go. The test i > 0 keeps "123" from starting with one.
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  if (dot != std::string::npos) out += text.substr(dot);
  return (v < 0 ? "-" : "") + out;
}

// `y` is the baseline of the next text in points, growing downwards.
struct Writer {
  cairo_t* cr;
  const Fonts& f = fonts();
  double y = 0;

  void font(bool bold, double s, double grey) {
    cairo_set_font_face(cr, bold ? f.semibold : f.regular);
    cairo_set_font_size(cr, s);
    cairo_set_source_rgb(cr, grey, grey, grey);
  }
  double width(const std::string& s) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.x_advance;
  }
  void at(double x, const std::string& s) {
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s.c_str());
  }
  void right(double x, const std::string& s) { at(x - width(s), s); }
  // Leaves the source colour at light grey, so a font() call must come before the next text.
  void rule(double x0, double x1) {
    cairo_set_line_width(cr, 0.5);
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
    cairo_move_to(cr, x0, y);
    cairo_line_to(cr, x1, y);
    cairo_stroke(cr);
  }
  // Moves the cursor down 26.5 points in all: 10 above the title, 4 to the rule and one line below
  // it.
  void heading(double x0, double x1, const std::string& s) {
    y += 10;
    font(true, 11, 0.1);
    at(x0, s);
    y += 4;
    rule(x0, x1);
    y += line;
  }
};

// A missing key, a null or a non-number gives a dash without the unit. contains() has to come
// first, as operator[] on a const json must not be given an absent key.
std::string number_or_dash(const json& o, const char* key, const char* unit) {
  if (!o.is_object() || !o.contains(key) || !o[key].is_number()) return "—";
  return layout::volts_text(o[key].get<double>()) + unit;
}

}  // namespace

void quantities_page(cairo_t* cr, double page_w, double page_h, const layout::BillOfQuantities& bill,
                     const RunInfo& run) {
  Writer w{cr};
  w.y = margin + 14;
  w.font(true, 16, 0.05);
  w.at(margin, "What the plant is built from");
  w.y += 16;
  w.font(false, 9.5, 0.35);
  std::string about = run.project_name.empty() ? std::string("Layout") : run.project_name;
  if (!run.run_name.empty()) about += " — " + run.run_name;
  w.at(margin, about);
  w.y += 12;

  // Left: the plant's bill of quantities.
  const double x0 = margin, x1 = page_w * 0.58;
  // Both columns start from this height, so the left one may move the cursor freely.
  const double top = w.y;
  w.heading(x0, x1, "Bill of quantities — plant");
  w.font(true, size, 0.3);
  w.at(x0, "Item");
  w.at(x0 + 150, "Detail");
  w.right(x1 - 40, "Quantity");
  w.at(x1 - 32, "Unit");
  w.y += line;
  for (const auto& l : bill.plant.lines) {
    // The last row starts at or above page_h - 40.5, which leaves room for the note on the piles
    // below the table. Lines beyond that are left out of the page.
    if (w.y > page_h - margin - line) break;
    w.font(false, size, 0.2);
    w.at(x0, l.item);
    w.font(false, size, 0.4);
    w.at(x0 + 150, l.detail);
    w.font(true, size, 0.1);
    w.right(x1 - 40, grouped(l.value, l.decimals));
    w.font(false, size, 0.4);
    w.at(x1 - 32, l.unit);
    w.y += line;
  }
  w.y += 4;
  w.font(false, 7.5, 0.45);
  w.at(x0, fmt::format(
               "Piles are estimated: fixed tables on two lines of posts at most {:g} m apart, trackers on "
               "one line at most {:g} m apart. Each plot has its own sheet in the workbook.",
               layout::fixed_post_spacing_m, layout::tracker_post_spacing_m));

  // Right: string sizing, then the plots in brief.
  const double r0 = page_w * 0.62, r1 = page_w - margin;
  w.y = top;
  w.heading(r0, r1, "String sizing");
  const json& s = bill.string_sizing;
  // Shared by the sizing check and the plots; each call uses one line at the common cursor.
  auto row = [&](const std::string& label, const std::string& value) {
    w.font(false, size, 0.4);
    w.at(r0, label);
    w.font(true, size, 0.1);
    w.right(r1, value);
    w.y += line;
  };
  // value() throws on anything but an object, so this case is settled before the keys are read.
  if (!s.is_object()) {
    row("Check", "not made");
  } else if (s.value("status", "") == "no_module_file") {
    row("Check", s.value("message", "String sizing needs a module file (.PAN)"));
  } else {
    const json module = s.value("module", json::object());
    // The null default makes an absent inverter and one stored as null take the same path, to "no
    // inverter file".
    const json inverter = s.value("inverter", json(nullptr));
    row("Module", module.value("name", std::string("—")));
    row("Inverter", inverter.is_object() ? inverter.value("name", std::string("—")) : "no inverter file");
    const bool weather = s.value("temperature_source", "") == "weather_year";
    row(weather ? "Coldest sunny hour (weather year)" : "Coldest cell temperature (default)",
        layout::celsius_text(s.value("design_min_temp_c", 0.0)) + " °C");
    row(weather ? "Hottest cell (weather year)" : "Hottest cell (default)",
        layout::celsius_text(s.value("design_max_cell_temp_c", 0.0)) + " °C");
    row("Modules per string (used)", std::to_string(s.value("string_length_modules", 0)));
    const json lo = s.value("min_modules_per_string", json(nullptr));
    const json hi = s.value("max_modules_per_string", json(nullptr));
    // Both ends must be numbers to print a range; a null or absent end means that no length fits.
    row("Modules per string (allowed)", lo.is_number() && hi.is_number()
                                            ? fmt::format("{} to {}", lo.get<int>(), hi.get<int>())
                                            : "none fits");
    row("Highest string Voc", number_or_dash(s, "string_voc_max_v", " V"));
    row("String MPP voltage",
        number_or_dash(s, "string_vmp_min_v", "") + " to " + number_or_dash(s, "string_vmp_max_v", " V"));
    const auto broken = layout::broken_limit_messages(s);
    if (broken.empty()) {
      w.font(false, size, 0.25);
      w.at(r0, "Every limit is kept.");
      w.y += line;
    }
    for (const auto& message : broken) {
      w.font(true, size, 0.1);
      // Has to follow font(), which sets a grey of its own.
      cairo_set_source_rgb(cr, 0.72, 0.12, 0.1);
      w.at(r0, message);
      w.y += line;
    }
  }

  w.heading(r0, r1, "Plots");
  for (const auto& plot : bill.plots) {
    if (w.y > page_h - margin - line) break;
    // A plot with at least one tracker is described by its trackers, otherwise by its tables.
    const bool tracker = layout::quantity(plot, "Trackers") > 0;
    row(plot.name,
        fmt::format("{} MWp · {} {} · {} modules", grouped(layout::quantity(plot, "Capacity"), 2),
                    grouped(layout::quantity(plot, tracker ? "Trackers" : "Tables"), 0),
                    tracker ? "trackers" : "tables", grouped(layout::quantity(plot, "Modules"), 0)));
  }
  cairo_show_page(cr);
}

}  // namespace tessaray::cloud::exports
