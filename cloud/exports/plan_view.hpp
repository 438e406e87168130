// The plan view of a layout drawn with cairo: every layer in metres of the drawing's UTM zone,
// north (grid north) up, to a given scale. Used by the PDF report and the share page's picture.
#pragma once

#include <cairo.h>

#include <expected>
#include <string>

#include "cloud/exports/drawing.hpp"

namespace tessaray::cloud::exports {

struct Box {
  double x = 0, y = 0, w = 0, h = 0;  // device units, y down
};

// Units per metre that fit the drawing into `box` (with a small margin).
double fit_scale(const Drawing& drawing, const Box& box);

// Draws the plan centred in `box` at `units_per_metre`, clipped to the box. `line_unit` is the
// width of a hairline in device units.
void draw_plan(cairo_t* cr, const Drawing& drawing, const Box& box, double units_per_metre, double line_unit);

// A PNG picture of the plan, `width` x `height` pixels on white.
std::expected<std::string, std::string> plan_png(const Drawing& drawing, int width, int height);

// cairo write callback that appends to a std::string.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length);

}  // namespace tessaray::cloud::exports
