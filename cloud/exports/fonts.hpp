// Geist, the program's typeface, built into the executable for the documents it writes.
#pragma once

#include <cairo.h>

namespace tessaray::cloud::exports {

struct Fonts {
  cairo_font_face_t* regular;
  cairo_font_face_t* semibold;
};

// Loaded once per process and kept; safe to use from several threads.
const Fonts& fonts();

}  // namespace tessaray::cloud::exports
