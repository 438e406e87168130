/*
 * Draws a layout's layers and labels into a box on a cairo context, for vector pages and pictures
 * alike. The caller picks the scale, and the drawing's centre is placed on the box's centre.
 * Layers are painted in the order of their enum, so later ones cover earlier ones, and the labels
 * go on top. The picture function makes its own white image, fits the scale to it and runs the
 * same drawing code.
 */
#include "cloud/exports/plan_view.hpp"

#include <algorithm>
#include <memory>

#include "cloud/exports/fonts.hpp"

namespace tessaray::cloud::exports {
namespace {

// Maps metres to device units. `cx`, `cy` is the ground point that lands on `ox`, `oy`. Northings
// are subtracted because device y grows downwards: with k = 2, a point 10 m north of the centre
// lies 20 units above it.
struct Mapping {
  double ox, oy, k;  // device = (ox + k * (x - cx), oy - k * (y - cy))
  double cx, cy;
  double x(double e) const { return ox + k * (e - cx); }
  double y(double n) const { return oy - k * (n - cy); }
};

// All paths of a layer as one cairo path, filled and/or stroked once: much faster than one
// operation per shape when there are tens of thousands.
void layer_path(cairo_t* cr, const Paths& paths, const Mapping& m, bool closed) {
  cairo_new_path(cr);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto points = paths.in_metres(i);
    // Takes the first point unchecked, so each path must have at least one.
    cairo_move_to(cr, m.x(points[0].x), m.y(points[0].y));
    for (std::size_t j = 1; j < points.size(); ++j) cairo_line_to(cr, m.x(points[j].x), m.y(points[j].y));
    if (closed) cairo_close_path(cr);
  }
}

// Widths are multiples of the caller's hairline unit, not device units.
double line_width(Layer layer) {
  switch (layer) {
    case Layer::boundaries:
      return 1.6;
    case Layer::buildable:
      return 0.8;
    case Layer::line_obstructions:
      return 1.2;
    case Layer::ac_cables:
      return 0.8;
    case Layer::dc_cables:
      return 0.35;
    case Layer::protection:
      return 0.6;
    default:
      return 0.4;
  }
}

// Centres the inked box rather than the advance, which is why the bearings are subtracted. With a
// width of 20 and a bearing of 1, x = 100 puts the origin at 89 and the ink from 90 to 110.
void centred_text(cairo_t* cr, const std::string& text, double x, double y) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_move_to(cr, x - e.width / 2 - e.x_bearing, y - e.height / 2 - e.y_bearing);
  cairo_show_text(cr, text.c_str());
}

}  // namespace

// `closure` must point to a std::string. The length is passed on because the data may hold zero
// bytes.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

double fit_scale(const Drawing& d, const Box& box) {
  const auto e = d.extent();
  const double w = std::max(e.width(), 1.0), h = std::max(e.height(), 1.0);
  return 0.94 * std::min(box.w / w, box.h / h);
}

void draw_plan(cairo_t* cr, const Drawing& d, const Box& box, double k, double unit) {
  const auto e = d.extent();
  const Mapping m{box.x + box.w / 2, box.y + box.h / 2, k, (e.x0 + e.x1) / 2, (e.y0 + e.y1) / 2};
  // The matching restore undoes the clip, line style, dash, font and colour for the caller.
  cairo_save(cr);
  cairo_rectangle(cr, box.x, box.y, box.w, box.h);
  cairo_clip(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

  for (std::size_t l = 0; l < layer_count; ++l) {
    const auto layer = static_cast<Layer>(l);
    const Paths& paths = d.layers[l];
    if (paths.size() == 0) continue;
    const LayerStyle& s = style_of(layer);
    layer_path(cr, paths, m, s.closed);
    if (s.closed && s.fill_alpha > 0) {
      cairo_set_source_rgba(cr, s.r, s.g, s.b, s.fill_alpha);
      // Small shapes (tables, equipment) are only filled; an outline would blur them.
      const bool small = layer == Layer::tables || layer == Layer::inverters || layer == Layer::icrs ||
                         layer == Layer::arresters;
      if (small) {
        cairo_fill(cr);
        continue;
      }
      // The path must survive the fill, as the outline below strokes it.
      cairo_fill_preserve(cr);
    }
    cairo_set_source_rgb(cr, s.r, s.g, s.b);
    cairo_set_line_width(cr, line_width(layer) * unit);
    if (layer == Layer::buildable) {
      const double dash[] = {4 * unit, 3 * unit};
      cairo_set_dash(cr, dash, 2, 0);
    }
    cairo_stroke(cr);
    // Back to solid lines, or the layers after the buildable area would be dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);
  }

  // Labels: the plots' names, and the ICRs' (arresters' only when they have room).
  const Fonts& f = fonts();
  for (const Label& l : d.labels) {
    // With a unit of 1, a plan at 1:2000 (1.417 points per metre) leaves these labels out and one
    // at 1:1000 (2.835) shows them.
    if (l.kind == LabelKind::arrester && k < 1.5 * unit) continue;
    const bool plot = l.kind == LabelKind::plot;
    cairo_set_font_face(cr, plot ? f.semibold : f.regular);
    cairo_set_font_size(cr, (plot ? 9 : 5.5) * unit);
    cairo_set_source_rgb(cr, plot ? 0.1 : 0.45, plot ? 0.3 : 0.05, plot ? 0.1 : 0.05);
    // Labels other than plot names sit 6 units above their point, clear of the symbol.
    centred_text(cr, l.text, m.x(l.metres.x), m.y(l.metres.y) + (plot ? 0 : -6 * unit));
  }
  cairo_restore(cr);
}

std::expected<std::string, std::string> plan_png(const Drawing& d, int width, int height) {
  // The limit also bounds memory: at four bytes per pixel, 8192 × 8192 takes 256 MiB.
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return std::unexpected("bad picture size");
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> owner(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = owner.get();
  // A new image of this format starts out black, so white is painted first.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  const Box box{0, 0, static_cast<double>(width), static_cast<double>(height)};
  // Lines and text grow with pictures wider than 1200 pixels: 2400 gives a unit of 2, while
  // smaller ones stay at 1.
  draw_plan(cr, d, box, fit_scale(d, box), std::max(1.0, width / 1200.0));
  cairo_surface_flush(surface.get());
  std::string png;
  if (cairo_surface_write_to_png_stream(surface.get(), append_to_string, &png) != CAIRO_STATUS_SUCCESS)
    return std::unexpected("the picture could not be encoded");
  return png;
}

}  // namespace tessaray::cloud::exports
