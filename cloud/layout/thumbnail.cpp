/*
 * Draws site boundaries and placed equipment into an in-memory cairo image and returns it as PNG
 * bytes. It works in two passes: boundary and table rings first widen a `View`, which is then
 * fitted to the image size, and after that the shapes are projected through it and painted. The
 * fit has to come between the passes, since projection uses the scale and offsets it computes.
 * Later shapes cover earlier ones, so the drawing order decides what stays visible.
 */
#include "cloud/layout/thumbnail.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace tessaray::cloud::layout {
namespace {

using nlohmann::json;

// These deleters let unique_ptr release the cairo objects on each return path.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Checked before coordinates are read, so malformed points are skipped instead of making the JSON
// access throw.
bool is_point(const json& p) { return p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number(); }

// Longitude is scaled by cos(latitude) so that shapes keep their proportions.
struct View {
  // The bounds start inverted, so the first point sets all four; lon0 still above lon1 means no
  // point was added.
  double lon0 = 1e300, lat0 = 1e300, lon1 = -1e300, lat1 = -1e300, k = 1, scale = 1, ox = 0, oy = 0;
  void add(const json& ring) {
    for (const json& p : ring)
      if (is_point(p)) {
        lon0 = std::min(lon0, p[0].get<double>());
        lon1 = std::max(lon1, p[0].get<double>());
        lat0 = std::min(lat0, p[1].get<double>());
        lat1 = std::max(lat1, p[1].get<double>());
      }
  }
  void fit(int w, int h) {
    k = std::cos((lat0 + lat1) / 2 * std::numbers::pi / 180);
    // The floor avoids dividing by zero when the points share one longitude or latitude.
    const double dx = std::max((lon1 - lon0) * k, 1e-9), dy = std::max(lat1 - lat0, 1e-9);
    // The tighter axis fills 92 %, leaving a 4 % margin at both ends. For 400 x 300 pixels, dx
    // 0.004 and dy 0.002, the scale is 92000, ox is 16 and oy is 58.
    scale = 0.92 * std::min(w / dx, h / dy);
    ox = (w - dx * scale) / 2;
    oy = (h - dy * scale) / 2;
  }
  void path(cairo_t* cr, const json& ring, bool close) const {
    bool first = true;
    for (const json& p : ring) {
      if (!is_point(p)) continue;
      const double x = ox + (p[0].get<double>() - lon0) * k * scale;
      // Measured down from the northern edge because cairo's y axis points down.
      const double y = oy + (lat1 - p[1].get<double>()) * scale;
      first ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
      first = false;
    }
    if (close && !first) cairo_close_path(cr);
  }
};

// Cairo hands over the PNG in pieces; they are joined in the string behind `closure`.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A missing or non-array entry gives a shared empty array, so the reference stays valid and the
// caller's loop does nothing.
const json& list(const json& plot, const char* key) {
  static const json empty = json::array();
  const auto it = plot.find(key);
  return it != plot.end() && it->is_array() ? *it : empty;
}

}  // namespace

std::expected<std::string, std::string> render_thumbnail(const json& boundaries, const json& document,
                                                         int width, int height) {
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
    return std::unexpected("thumbnail size must be 1 to 4096 pixels");
  static const json none = json::array();
  const json& plots = document.is_array() ? document : none;
  const json& sites = boundaries.is_array() ? boundaries : none;
  View view;
  for (const json& b : sites)
    if (b.is_object() && b.contains("coords")) view.add(b["coords"]);
  for (const json& plot : plots)
    for (const json& ring : list(plot, "placed_tables_wgs84")) view.add(ring);
  if (view.lon0 > view.lon1) return std::unexpected("nothing to draw");
  view.fit(width, height);

  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  std::unique_ptr<cairo_t, ContextDeleter> owner(cairo_create(surface.get()));
  cairo_t* cr = owner.get();
  cairo_set_source_rgb(cr, 0.96, 0.96, 0.94);
  cairo_paint(cr);
  cairo_set_line_width(cr, 1.0);

  auto draw = [&](const json& rings, bool close, double r, double g, double b, double a, bool fill) {
    cairo_set_source_rgba(cr, r, g, b, a);
    // Filling or stroking clears the current path, so rings do not run into each other.
    for (const json& ring : rings) {
      view.path(cr, ring, close);
      fill ? cairo_fill(cr) : cairo_stroke(cr);
    }
  };
  for (const json& b : sites) {
    if (!b.is_object()) continue;
    // `draw` expects a list of rings, so the single boundary ring is wrapped in one.
    if (b.contains("coords")) draw(json::array({b["coords"]}), true, 0.2, 0.5, 0.2, 1, false);
    if (b.contains("water_obstacles")) draw(b["water_obstacles"], true, 0.3, 0.55, 0.85, 0.8, true);
    if (b.contains("obstacles")) draw(b["obstacles"], true, 0.55, 0.45, 0.4, 0.8, true);
    if (b.contains("line_obstructions")) draw(b["line_obstructions"], false, 0.8, 0.2, 0.2, 1, false);
  }
  for (const json& plot : plots) {
    draw(list(plot, "placed_las_circles_wgs84"), true, 0.9, 0.6, 0.1, 0.35, false);
    draw(list(plot, "ac_cable_runs_wgs84"), false, 0.6, 0.1, 0.6, 0.7, false);
    // Tables go over circles and cables; inverters and ICRs follow so that tables do not hide
    // them.
    draw(list(plot, "placed_tables_wgs84"), true, 0.12, 0.22, 0.45, 1, true);
    draw(list(plot, "placed_string_inverters_wgs84"), true, 0.1, 0.7, 0.3, 1, true);
    draw(list(plot, "placed_icrs_wgs84"), true, 0.85, 0.15, 0.15, 1, true);
  }
  cairo_surface_flush(surface.get());
  std::string png;
  // Cairo keeps a failed surface creation as an error status on the surface, which surfaces here.
  if (cairo_surface_write_to_png_stream(surface.get(), append, &png) != CAIRO_STATUS_SUCCESS)
    return std::unexpected("the thumbnail could not be encoded");
  return png;
}

}  // namespace tessaray::cloud::layout
